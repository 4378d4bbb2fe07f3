// The build compiles each library's sources in batches, each batch as one translation unit (the
// unity build). Two source files of one library that each define a file-local function (in an
// anonymous namespace, or `static`) of the same name and parameters compile alone, but break the
// build as soon as adding, removing or renaming any file brings them into one batch. This check
// reads the sources and refuses such a pair, so that it fails here rather than in a later change
// that has nothing to do with it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

// Named after this file: the test sources are built in batches too.
namespace file_local_functions_test {

// The library a source file under src/ is built into; empty for none.
QString libraryOf(const QString& fromRoot)
{
    const QString top = fromRoot.section(QLatin1Char('/'), 0, 0);
    if (top == QStringLiteral("business_logic") || top == QStringLiteral("business_to_ui_model")
        || top == QStringLiteral("vornalis_core")) {
        return QStringLiteral("vornalis_core");
    }
    if (top == QStringLiteral("gui")) {
        return QStringLiteral("vornalis_gui");
    }
    return top == QStringLiteral("app") ? QStringLiteral("vornalis") : QString();
}

// The text with its comments, the contents of its string and character literals and its
// preprocessor lines blanked out; line breaks are kept, so that positions keep their lines.
QString codeOnly(const QString& text)
{
    QString out = text;
    const qsizetype size = text.size();
    const auto blank = [&out](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (out[i] != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
        }
    };
    bool lineStart = true;
    for (qsizetype i = 0; i < size;) {
        const QChar c = text[i];
        const QChar next = i + 1 < size ? text[i + 1] : QChar();
        if (lineStart && c == QLatin1Char('#')) {
            qsizetype end = i;
            while (end < size && (text[end] != QLatin1Char('\n') || text[end - 1] == QLatin1Char('\\'))) {
                ++end;
            }
            blank(i, end);
            i = end;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            blank(i, end < 0 ? size : end);
            i = end < 0 ? size : end;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            blank(i, end < 0 ? size : end + 2);
            i = end < 0 ? size : end + 2;
            continue;
        }
        if (c == QLatin1Char('R') && next == QLatin1Char('"')
            && (i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == QLatin1Char('_')))) {
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            const QString closing = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = open < 0 ? -1 : text.indexOf(closing, open);
            blank(i + 2, end < 0 ? size : end);
            i = end < 0 ? size : end + closing.size();
            continue;
        }
        if (c == QLatin1Char('"') || (c == QLatin1Char('\'') && !(i > 0 && text[i - 1].isLetterOrNumber()))) {
            qsizetype end = i + 1;
            while (end < size && text[end] != c && text[end] != QLatin1Char('\n')) {
                end += text[end] == QLatin1Char('\\') ? 2 : 1;
            }
            blank(i + 1, std::min(end, size));
            i = end + 1;
            lineStart = false;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            lineStart = true;
        } else if (!c.isSpace()) {
            lineStart = false;
        }
        ++i;
    }
    return out;
}

// The position after the bracket that closes the one at `open`.
qsizetype skipBalanced(const QString& code, qsizetype open)
{
    const QChar opening = code[open];
    const QChar closing = opening == QLatin1Char('(') ? QLatin1Char(')')
        : opening == QLatin1Char('[')                 ? QLatin1Char(']')
                                                      : QLatin1Char('}');
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code[i] == opening) {
            ++depth;
        } else if (code[i] == closing && --depth == 0) {
            return i + 1;
        }
    }
    return code.size();
}

// Whitespace made single, and dropped where it does not separate two words.
QString compact(QString text)
{
    text = text.simplified();
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(' ') && i > 0 && i + 1 < text.size()) {
            const auto word = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
            if (!word(text[i - 1]) || !word(text[i + 1])) {
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The parameters' types, without names nor default values: "(const QString&,int)".
QString parameterTypes(const QString& parameters)
{
    QStringList types;
    QString current;
    int depth = 0;
    const auto flush = [&] {
        QString type = current.trimmed();
        // A default value goes; so does the parameter's name, the last word after a type.
        int level = 0;
        for (qsizetype i = 0; i < type.size(); ++i) {
            const QChar c = type[i];
            level += (c == QLatin1Char('(') || c == QLatin1Char('<') || c == QLatin1Char('[')) ? 1 : 0;
            level -= (c == QLatin1Char(')') || c == QLatin1Char('>') || c == QLatin1Char(']')) ? 1 : 0;
            if (level == 0 && c == QLatin1Char('=')) {
                type = type.left(i).trimmed();
                break;
            }
        }
        static const QRegularExpression named(QStringLiteral(R"(^(.*[\w>&*\]])\s*\b([A-Za-z_]\w*)$)"));
        static const QStringList builtIn = {
            QStringLiteral("int"),      QStringLiteral("long"),  QStringLiteral("short"), QStringLiteral("char"),
            QStringLiteral("double"),   QStringLiteral("float"), QStringLiteral("bool"),  QStringLiteral("signed"),
            QStringLiteral("unsigned"), QStringLiteral("const"), QStringLiteral("auto"),  QStringLiteral("volatile")};
        const auto match = named.match(type);
        if (match.hasMatch() && !builtIn.contains(match.captured(2))) {
            type = match.captured(1);
        }
        type = compact(type);
        if (!type.isEmpty() && type != QStringLiteral("void")) {
            types.append(type);
        }
        current.clear();
    };
    for (const QChar c : parameters) {
        if (c == QLatin1Char('(') || c == QLatin1Char('<') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char('>') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            --depth;
        }
        if (c == QLatin1Char(',') && depth == 0) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return QLatin1Char('(') + types.join(QLatin1Char(',')) + QLatin1Char(')');
}

// "name(types)" for the head of a definition (what stands before its body) that defines a free
// function, `isStatic` telling whether it is declared `static`; empty for anything else (a class,
// a variable with an initialiser, a lambda).
QString functionOf(const QString& head, bool& isStatic)
{
    static const QRegularExpression notAFunction(
        QStringLiteral(R"(\b(class|struct|union|enum|namespace|typedef|using|extern)\b)"));
    static const QStringList keywords = {
        QStringLiteral("if"),      QStringLiteral("for"),      QStringLiteral("while"),   QStringLiteral("switch"),
        QStringLiteral("catch"),   QStringLiteral("return"),   QStringLiteral("sizeof"),  QStringLiteral("decltype"),
        QStringLiteral("alignas"), QStringLiteral("requires"), QStringLiteral("noexcept")};
    if (notAFunction.match(head).hasMatch()) {
        return {};
    }
    // The first bracket of the head outside template arguments opens the parameters.
    int angles = 0;
    qsizetype open = -1;
    for (qsizetype i = 0; i < head.size() && open < 0; ++i) {
        const QChar c = head[i];
        if (c == QLatin1Char('<')) {
            ++angles;
        } else if (c == QLatin1Char('>') && !(i > 0 && head[i - 1] == QLatin1Char('-'))) {
            --angles;
        } else if (c == QLatin1Char('=') && angles == 0) {
            return {}; // an initialiser: a variable, perhaps holding a lambda
        } else if (c == QLatin1Char('(') && angles == 0) {
            open = i;
        }
    }
    if (open < 0) {
        return {};
    }
    static const QRegularExpression nameBefore(QStringLiteral(R"(([A-Za-z_][\w:]*)\s*$)"));
    const auto name = nameBefore.match(head.left(open));
    if (!name.hasMatch() || keywords.contains(name.captured(1)) || name.captured(1).contains(QStringLiteral("::"))) {
        return {}; // a member defined outside its class is not file-local
    }
    const QString prefix = head.left(name.capturedStart(1)).simplified();
    if (prefix.isEmpty()) {
        return {}; // no return type: a macro's use
    }
    isStatic = QRegularExpression(QStringLiteral(R"(\bstatic\b)")).match(prefix).hasMatch();
    const qsizetype close = skipBalanced(head, open);
    return name.captured(1) + parameterTypes(head.mid(open + 1, close - open - 2));
}

struct FileLocal {
    QString function; // "namespace::name(types)"
    QString place; // "<file>:<line>"
};

// The file-local functions that `code` (see codeOnly) defines, at namespace scope.
void collect(const QString& code, const QString& file, qsizetype& pos, const QString& space, bool anonymous,
             QList<FileLocal>& out)
{
    static const QRegularExpression namedNamespace(QStringLiteral(R"(^(inline\s+)?namespace\s+([\w:]+)$)"));
    static const QRegularExpression anonymousNamespace(QStringLiteral(R"(^(inline\s+)?namespace$)"));
    static const QRegularExpression externC(QStringLiteral(R"(^extern\s*"\s*"$)"));
    qsizetype start = pos;
    while (pos < code.size()) {
        const QChar c = code[pos];
        if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            pos = skipBalanced(code, pos);
        } else if (c == QLatin1Char(';')) {
            start = ++pos;
        } else if (c == QLatin1Char('}')) {
            ++pos;
            return;
        } else if (c == QLatin1Char('{')) {
            const QString head = code.mid(start, pos - start).simplified();
            ++pos;
            if (const auto named = namedNamespace.match(head); named.hasMatch()) {
                collect(code, file, pos,
                        space.isEmpty() ? named.captured(2) : space + QStringLiteral("::") + named.captured(2),
                        anonymous, out);
            } else if (anonymousNamespace.match(head).hasMatch()) {
                collect(code, file, pos, space, true, out);
            } else if (externC.match(head).hasMatch()) {
                collect(code, file, pos, space, anonymous, out);
            } else {
                bool isStatic = false;
                const QString function = functionOf(head, isStatic);
                if (!function.isEmpty() && (anonymous || isStatic)) {
                    const qsizetype nameAt = code.indexOf(function.left(function.indexOf(QLatin1Char('('))), start);
                    const int line = int(code.left(nameAt < 0 ? start : nameAt).count(QLatin1Char('\n'))) + 1;
                    out.append({space.isEmpty() ? function : space + QStringLiteral("::") + function,
                                file + QLatin1Char(':') + QString::number(line)});
                }
                pos = skipBalanced(code, pos - 1);
            }
            start = pos;
        } else {
            ++pos;
        }
    }
}

// "<library>: <function> is file-local in <file>:<line> and <file>:<line>" for every function
// defined file-local, with the same name and parameter types in one namespace, by two or more
// source files of one library under `sourceRoot`.
QStringList findDuplicateFileLocals(const QString& sourceRoot)
{
    const QDir root(sourceRoot);
    QMap<QString, QMap<QString, QStringList>> placesByLibrary; // library -> function -> places
    QStringList violations;
    QDirIterator files(sourceRoot, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString fromRoot = root.relativeFilePath(path);
        const QString library = libraryOf(fromRoot);
        if (library.isEmpty()) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            violations << fromRoot + QStringLiteral(": cannot be read");
            continue;
        }
        const QString code = codeOnly(QString::fromUtf8(file.readAll()));
        QList<FileLocal> found;
        qsizetype pos = 0;
        while (pos < code.size()) {
            collect(code, fromRoot, pos, QString(), false, found); // a stray "}" ends a pass early
        }
        QStringList seen; // an overload declared then defined counts once per file
        for (const FileLocal& local : found) {
            if (!seen.contains(local.function)) {
                seen.append(local.function);
                placesByLibrary[library][local.function].append(local.place);
            }
        }
    }
    for (auto library = placesByLibrary.cbegin(); library != placesByLibrary.cend(); ++library) {
        for (auto function = library->cbegin(); function != library->cend(); ++function) {
            if (function->size() > 1) {
                QStringList places = function.value();
                places.sort();
                violations << QStringLiteral("%1: %2 is file-local in %3")
                                  .arg(library.key(), function.key(), places.join(QStringLiteral(" and ")));
            }
        }
    }
    violations.sort();
    return violations;
}

QString dataFolder() { return QString::fromLocal8Bit(qgetenv("VORNALIS_TEST_DATA")); }

} // namespace file_local_functions_test

namespace check = file_local_functions_test;

TEST(UnityBatches, NoTwoSourcesOfALibraryDefineTheSameFileLocalFunction)
{
    const QString sourceRoot = QDir::cleanPath(check::dataFolder() + QStringLiteral("/../../src"));
    ASSERT_TRUE(QFileInfo::exists(sourceRoot + QStringLiteral("/business_logic"))) << sourceRoot.toStdString();
    const QStringList violations = check::findDuplicateFileLocals(sourceRoot);
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QLatin1Char('\n')).toStdString();
}

TEST(UnityBatches, TheCheckNamesBothFilesOfEachClashAndNothingElse)
{
    // Two clashes: the same helper in an anonymous namespace of two files (its parameter named
    // differently), and a static function against one in an anonymous namespace (spacing and a
    // default value aside). Beside them, what may share a name: other parameter types, another
    // namespace, another library, members, declarations, variables, and text in comments and
    // strings.
    const QStringList violations =
        check::findDuplicateFileLocals(check::dataFolder() + QStringLiteral("/file_locals/src"));
    const QStringList expected = {
        QStringLiteral("vornalis_core: vornalis::isNotWritable(int) is file-local in "
                       "business_logic/files/lock.cpp:9 and business_logic/files/refusal.cpp:7"),
        QStringLiteral("vornalis_core: vornalis::label(const QString&,int) is file-local in "
                       "business_logic/files/lock.cpp:14 and business_logic/files/refusal.cpp:13"),
    };
    EXPECT_EQ(violations, expected);
}
