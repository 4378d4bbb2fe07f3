// Turns the text table (src/gui/l10n/app_texts.tsv) into the localisation class: one member per
// key, the English and the French texts as UTF-16 literals. Run by the build whenever the table
// changes.
//
// Table: one row per text, four columns separated by tabs: key, parameters (comma-separated
// names, or empty), English, French. Lines that are empty or begin with '#' are skipped. In the
// texts "\n" is a line break, "\t" a tab, "\\" a backslash, and "{name}" the parameter of that name.
// Every parameter is used in both languages, except one whose name ends in '?' in the parameters
// column: one language may leave it out (a French sentence that does not name what the English
// one names).
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One text of the table, once checked. `params` and `optional` run side by side by index, and that
// index is the number written into the texts by resolve(). The place of a row in the list read by
// main becomes its key's enum value and its position in the generated arrays, so every loop over
// the rows must keep the same order.
struct Row {
    std::string key;
    std::vector<std::string> params;
    std::vector<bool> optional; // may be left out of one language
    // English at 0, French at 1, as resolve() gives them: real line breaks and numbered places.
    std::string texts[2];
    int line = 0;
};

// Empty pieces are kept, so a row without parameters still has its four columns: "a", tab, tab,
// "b", tab, "c" gives "a", "", "b", "c". An empty text gives one empty piece, not an empty list.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece has no separator after it to push it.
    out.push_back(current);
    return out;
}

// The table being read, for error messages.
std::string g_table = "app_texts.tsv";

// Ends the program with status 1. It is reached only while the tables are being read, before an
// output is opened, so a bad table leaves the earlier generated files as they were.
[[noreturn]] void fail(int line, const std::string& why)
{
    std::cerr << g_table << ":" << line << ": " << why << "\n";
    std::exit(1);
}

// The table's escapes resolved, and every "{name}" replaced by "{index}" of that parameter; the
// names of the parameters it uses are added to `used`.
std::string resolve(const std::string& text, const std::vector<std::string>& params, std::set<std::string>& used,
                    int line)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash that ends the text has nothing to escape: it fails this test and is copied
        // as it is by the last branch.
        if (c == '\\' && i + 1 < text.size()) {
            // The escaped character is consumed here, so that two backslashes followed by "n" give
            // one backslash and an "n", not a line break.
            const char next = text[++i];
            if (next == 'n') {
                out += '\n';
            } else if (next == 't') {
                out += '\t';
            } else if (next == '\\') {
                out += '\\';
            } else {
                fail(line, std::string("unknown escape \\") + next);
            }
        } else if (c == '{') {
            // A '{' always opens a parameter, as the table has no escape for it; a '}' met on its
            // own is plain text.
            const std::size_t end = text.find('}', i);
            if (end == std::string::npos) {
                fail(line, "unclosed {");
            }
            const std::string name = text.substr(i + 1, end - i - 1);
            std::size_t index = 0;
            // The index is the position in the parameters column, not the order of use: with
            // "name,count", the text "{count} for {name}" becomes "{1} for {0}". Each language can
            // thus place the values in its own order while the callers pass them in one.
            while (index < params.size() && params[index] != name) {
                ++index;
            }
            if (index == params.size()) {
                fail(line, "unknown parameter {" + name + "}");
            }
            used.insert(name);
            out += '{' + std::to_string(index) + '}';
            // The loop's own increment then steps over the '}'.
            i = end;
        } else {
            out += c;
        }
    }
    return out;
}

// A C++ UTF-16 literal of UTF-8 text.
std::string literal(const std::string& text)
{
    std::string out = "u\"";
    // The bytes of a character beyond ASCII go through unchanged in the default branch, so the
    // generated source is UTF-8 and the compiler makes the UTF-16 from it. The escapes keep each
    // text on one source line and inside its quotes.
    for (unsigned char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '?':
            out += "\\?";
            break; // no trigraphs
        default:
            out += char(c);
        }
    }
    return out + "\"";
}

} // namespace

// Reads and checks every table first, builds both outputs in memory, then writes those that
// changed. Returns 2 for a wrong command line, 1 through fail() for a bad table, else 0.
int main(int argc, char** argv)
{
    // The texts can be split over several tables (one per screen family), read in the order given.
    if (argc < 4) {
        std::cerr << "usage: generate_localizations <out.h> <out.cpp> <table.tsv>...\n";
        return 2;
    }
    std::vector<Row> rows;
    // Shared by all the tables: a key repeated in another table would give the one generated class
    // two enumerators of the same name.
    std::set<std::string> keys;
    for (int table = 3; table < argc; ++table) {
        g_table = argv[table];
        std::ifstream in(argv[table]);
        if (!in) {
            fail(0, "cannot read the table");
        }
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            // Counted before the skip, so that comments and empty lines count too and the messages
            // give the line an editor shows.
            ++number;
            if (line.empty() || line[0] == '#') {
                continue;
            }
            const std::vector<std::string> columns = split(line, '\t');
            if (columns.size() != 4) {
                fail(number,
                     "expected 4 columns (key, parameters, English, French), found " + std::to_string(columns.size()));
            }
            Row row;
            row.key = columns[0];
            row.line = number;
            // insert() both records the key and tells whether it was new.
            if (row.key.empty() || !keys.insert(row.key).second) {
                fail(number, "empty or repeated key " + row.key);
            }
            // split() would turn an empty column into one parameter with an empty name.
            if (!columns[1].empty()) {
                row.params = split(columns[1], ',');
            }
            for (std::string& param : row.params) {
                // The mark is moved from the name into `optional`: the bare name is what the texts
                // use between braces and what the generated member declares. "name,count?" gives
                // the names "name" and "count", with false and true.
                row.optional.push_back(!param.empty() && param.back() == '?');
                if (row.optional.back()) {
                    param.pop_back();
                }
            }
            // One set per language, filled by resolve() and compared just below.
            std::set<std::string> used[2];
            for (int language = 0; language < 2; ++language) {
                if (columns[2 + language].empty()) {
                    fail(number, "a text is missing for " + row.key);
                }
                row.texts[language] = resolve(columns[2 + language], row.params, used[language], number);
            }
            for (std::size_t i = 0; i < row.params.size(); ++i) {
                const bool inEnglish = used[0].count(row.params[i]) != 0;
                const bool inFrench = used[1].count(row.params[i]) != 0;
                // An optional parameter must be used in at least one language, any other in both.
                // Used in English only, "count?" passes and "count" fails; used in neither, both
                // fail.
                if (row.optional[i] ? !inEnglish && !inFrench : !inEnglish || !inFrench) {
                    fail(number, "parameter {" + row.params[i] + "} is not used in every language");
                }
            }
            rows.push_back(row);
        }
    }

    // Kept in memory so that it can be compared with the existing file before anything is written.
    std::ostringstream h;
    h << "// Generated from the tables in src/gui/l10n/*.tsv: edit the tables, not this file.\n"
         "#pragma once\n#include <QString>\n#include <QStringList>\n#include <initializer_list>\n\n"
         "namespace vornalis {\n\n"
         "class AppLocalizations {\npublic:\n"
         "    enum class Key : int {\n";
    // No enumerator is given a value, so they count from 0 in row order; the generated code uses
    // int(key) directly as an array index.
    for (const Row& row : rows) {
        h << "        " << row.key << ",\n";
    }
    h << "    };\n    static constexpr int keyCount = " << rows.size()
      << ";\n\n"
         "    virtual ~AppLocalizations() = default;\n"
         "    // \"en\" or \"fr\".\n    virtual QString localeName() const = 0;\n"
         "    // The text of a key, with \"{0}\", \"{1}\"... where its values go.\n"
         "    virtual QString pattern(Key key) const = 0;\n"
         "    // Every key's name, in table order.\n    static const QStringList& keyNames();\n"
         "    // The parameter names of each key, in table order; a name ending in '?' may be left out of\n"
         "    // one language's text.\n    static QStringList parameterNames(Key key);\n"
         "    static QString fill(const QString& pattern, std::initializer_list<QString> values);\n\n";
    // The values are handed to fill() in the order of the parameters column, which is the order
    // resolve() numbered them in. A key "greeting" with "name,count" gives greeting(name, count),
    // which returns fill(pattern(Key::greeting), {name, count}).
    for (const Row& row : rows) {
        h << "    QString " << row.key << "(";
        for (std::size_t i = 0; i < row.params.size(); ++i) {
            h << (i ? ", " : "") << "const QString& " << row.params[i];
        }
        h << ") const { return ";
        if (row.params.empty()) {
            h << "pattern(Key::" << row.key << ");";
        } else {
            h << "fill(pattern(Key::" << row.key << "), {";
            for (std::size_t i = 0; i < row.params.size(); ++i) {
                h << (i ? ", " : "") << row.params[i];
            }
            h << "});";
        }
        h << " }\n";
    }
    h << "};\n\n";
    // These suffixes must match the class names in the definitions written at the end of the
    // source file.
    for (const char* language : {"En", "Fr"}) {
        h << "class AppLocalizations" << language << " final : public AppLocalizations {\npublic:\n"
          << "    QString localeName() const override;\n    QString pattern(Key key) const override;\n};\n\n";
    }
    h << "} // namespace vornalis\n";

    std::ostringstream cpp;
    // The include name is fixed, whatever path the first argument gives, so the header has to be
    // found under that name.
    cpp << "// Generated from the tables in src/gui/l10n/*.tsv: edit the tables, not this file.\n"
           "#include \"app_localizations.h\"\n\nnamespace vornalis {\n\nnamespace {\n";
    const char* arrays[2] = {"kEnglish", "kFrench"};
    // Both arrays have one entry per row, in the order of the enum; skipping a row in one of them
    // would shift every later text.
    for (int language = 0; language < 2; ++language) {
        cpp << "const char16_t* const " << arrays[language] << "[] = {\n";
        for (const Row& row : rows) {
            cpp << "    " << literal(row.texts[language]) << ",\n";
        }
        cpp << "};\n";
    }
    cpp << "const char* const kNames[] = {\n";
    for (const Row& row : rows) {
        cpp << "    \"" << row.key << "\",\n";
    }
    cpp << "};\nconst char* const kParameters[] = {\n";
    for (const Row& row : rows) {
        // The '?' is put back so that parameterNames() can tell which names are optional. A row
        // without parameters gives "", which the generated code turns into an empty list rather
        // than a list of one empty name.
        std::string joined;
        for (std::size_t i = 0; i < row.params.size(); ++i) {
            joined += (i ? "," : "") + row.params[i] + (row.optional[i] ? "?" : "");
        }
        cpp << "    \"" << joined << "\",\n";
    }
    // The generated fill() goes through the pattern once and never looks again at what it
    // inserted, so a value that itself contains "{0}" stays as typed. "{1} for {0}" with the
    // values "Ann" and "3" gives "3 for Ann"; a place whose index has no value is left in the
    // text.
    cpp << "};\n} // namespace\n\n"
           "const QStringList& AppLocalizations::keyNames()\n{\n"
           "    static const QStringList names = [] {\n        QStringList out;\n"
           "        for (const char* name : kNames) {\n            out.append(QString::fromLatin1(name));\n        }\n"
           "        return out;\n    }();\n    return names;\n}\n\n"
           "QStringList AppLocalizations::parameterNames(Key key)\n{\n"
           "    const QString joined = QString::fromLatin1(kParameters[int(key)]);\n"
           "    return joined.isEmpty() ? QStringList() : joined.split(QLatin1Char(','));\n}\n\n"
           "QString AppLocalizations::fill(const QString& pattern, std::initializer_list<QString> values)\n{\n"
           "    QString out;\n    out.reserve(pattern.size());\n"
           "    for (qsizetype i = 0; i < pattern.size(); ++i) {\n"
           "        if (pattern[i] == QLatin1Char('{') && i + 2 < pattern.size() && pattern[i + 2] == "
           "QLatin1Char('}')\n"
           "            && pattern[i + 1].isDigit()) {\n"
           "            const auto index = std::size_t(pattern[i + 1].digitValue());\n"
           "            if (index < values.size()) {\n                out += *(values.begin() + index);\n"
           "                i += 2;\n                continue;\n            }\n        }\n"
           "        out += pattern[i];\n    }\n    return out;\n}\n\n"
           "QString AppLocalizationsEn::localeName() const { return QStringLiteral(\"en\"); }\n"
           "QString AppLocalizationsEn::pattern(Key key) const { return QString::fromUtf16(kEnglish[int(key)]); }\n"
           "QString AppLocalizationsFr::localeName() const { return QStringLiteral(\"fr\"); }\n"
           "QString AppLocalizationsFr::pattern(Key key) const { return QString::fromUtf16(kFrench[int(key)]); }\n\n"
           "} // namespace vornalis\n";

    // The number is both the argument's position and the choice of content: 1 is the header, 2 the
    // source.
    for (int i = 1; i <= 2; ++i) {
        const std::string content = i == 1 ? h.str() : cpp.str();
        std::ifstream existing(argv[i]);
        std::stringstream old;
        // An output that does not exist yet reads as empty, which never equals the content, so it
        // gets written.
        old << existing.rdbuf();
        if (old.str() == content) {
            continue; // unchanged: nothing recompiles
        }
        // Opened only after the comparison, since opening for writing empties the file and changes
        // its time.
        std::ofstream out(argv[i]);
        out << content;
    }
    return 0;
}
