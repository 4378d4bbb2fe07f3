/*
 * Reads a KeePass XML export into flat account records. The text is first parsed whole into a tree
 * of nodes, then the tree is walked from its Root element, with the folder path growing at each
 * nested group. A broken file is therefore refused before any record is made, and an incomplete
 * field found during the walk still rejects the whole import. Nothing is reported as skipped: the
 * reader either throws or returns every entry it met in the groups.
 */
#include "business_logic/services/import_export/keepass_import.h"

#include "business_logic/services/exceptions/exceptions.h"

#include <QHash>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace vornalis {

namespace {

// Reading the text of a node, walking the groups and destroying the tree all recurse once per
// level, so this limit also bounds the call stack.
constexpr int kMaxKeepassDepth = 200;

// One element of the parsed tree. A parent owns its children through pointers, so a node keeps its
// address while the list around it grows, which readKeepassTree relies on.
struct XmlNode {
    QString name;
    // Kept for error messages, since the reader has moved on by the time the tree is walked.
    int line = 0;
    std::vector<std::unique_ptr<XmlNode>> children; // elements only
    QString text; // this node's own text and character data

    // Searches direct children only. Of several with the same name the first one counts, and the
    // result is null when there is none.
    const XmlNode* firstChild(const QString& childName) const
    {
        for (const auto& child : children) {
            if (child->name == childName) {
                return child.get();
            }
        }
        return nullptr;
    }

    // All descendant text, in document order (text of child elements after this node's own text
    // is an approximation that real exports never meet: Key, Value and Name hold text only).
    QString innerText() const
    {
        QString out = text;
        for (const auto& child : children) {
            out += child->innerText();
        }
        return out;
    }
};

// Builds the tree with a stack of the currently open elements, whose last entry is the parent of
// whatever comes next. The stack only points to nodes; the root owns them all.
std::unique_ptr<XmlNode> readKeepassTree(const QString& text)
{
    QXmlStreamReader reader(text);
    std::unique_ptr<XmlNode> root;
    std::vector<XmlNode*> stack;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Entities are declared in a document type, so refusing it means none defined by the file
        // are expanded. The predefined ones such as "&amp;" need no declaration and arrive as
        // ordinary characters.
        case QXmlStreamReader::DTD:
            throw ImportFileError(
                QStringLiteral("Line %1: the file declares a document type, which an export never does")
                    .arg(reader.lineNumber()));
        // The reader reports an entity here when it could not resolve it. Passing over it would
        // shorten a text, perhaps a password, without notice.
        case QXmlStreamReader::EntityReference:
            throw ImportFileError(QStringLiteral("Line %1: the entity \"%2\" is not read")
                                      .arg(reader.lineNumber())
                                      .arg(reader.name().toString()));
        case QXmlStreamReader::StartElement: {
            // With 200 elements open, the next nested one is refused.
            if (static_cast<int>(stack.size()) >= kMaxKeepassDepth) {
                throw ImportFileError(
                    QStringLiteral("Line %1: the elements are nested too deeply").arg(reader.lineNumber()));
            }
            auto node = std::make_unique<XmlNode>();
            node->name = reader.name().toString();
            node->line = static_cast<int>(reader.lineNumber());
            // The plain pointer is taken before ownership moves into the tree, because node is
            // null afterwards.
            XmlNode* raw = node.get();
            if (stack.empty()) {
                root = std::move(node);
            } else {
                stack.back()->children.push_back(std::move(node));
            }
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // One text may arrive in several pieces, so each is appended. Characters outside the
            // root element have no node to go to and are dropped.
            if (!stack.empty()) {
                stack.back()->text += reader.text();
            }
            break;
        default:
            break;
        }
    }
    // A syntax error also ends the loop above, so only this test tells a complete document from
    // one that broke off.
    if (reader.hasError()) {
        throw ImportFileError(QStringLiteral("Line %1, column %2: %3")
                                  .arg(reader.lineNumber())
                                  .arg(reader.columnNumber())
                                  .arg(reader.errorString()));
    }
    return root;
}

// The path is the folder of the element being walked, empty for Root. A group "a/b" inside "Home"
// gives "Home/a\b": the slash separates levels, so one inside a name is replaced to keep it a
// single folder. A group without a Name element passes on its parent's path.
void walkKeepassGroup(const XmlNode& element, ImportParseOutcome& out, const QString& path)
{
    for (const auto& child : element.children) {
        if (child->name == QLatin1String("Group")) {
            QString groupPath = path;
            if (const XmlNode* name = child->firstChild(QStringLiteral("Name"))) {
                const QString groupName = name->innerText().replace(QLatin1Char('/'), QLatin1Char('\\'));
                groupPath = path.isEmpty() ? groupName : path + QLatin1Char('/') + groupName;
            }
            walkKeepassGroup(*child, out, groupPath);
        } else if (child->name == QLatin1String("Entry")) {
            QHash<QString, QString> pairs;
            for (const auto& field : child->children) {
                // Only String fields are read, and the walk does not descend into an entry, so
                // older versions kept under its History give no records.
                if (field->name != QLatin1String("String")) {
                    continue;
                }
                const XmlNode* key = field->firstChild(QStringLiteral("Key"));
                const XmlNode* value = field->firstChild(QStringLiteral("Value"));
                if (key == nullptr || value == nullptr) {
                    throw ImportFileError(QStringLiteral("Line %1: a field of an entry has no %2")
                                              .arg(field->line)
                                              .arg(key == nullptr ? QStringLiteral("Key") : QStringLiteral("Value")));
                }
                // If a key occurs twice in an entry, the later value replaces the earlier one.
                pairs.insert(key->innerText(), value->innerText());
            }
            const QString url = pairs.value(QStringLiteral("URL"));
            // A field the entry lacks comes out as an empty text. Keys other than the six looked
            // up here are not carried over.
            out.records.append(CSVParseResultInternetAccount{
                path, pairs.value(QStringLiteral("Notes")), pairs.value(QStringLiteral("Title")),
                url.isEmpty() ? QStringList() : QStringList{url}, pairs.value(QStringLiteral("UserName")),
                pairs.value(QStringLiteral("Password")), pairs.value(QStringLiteral("otp"))});
        }
    }
}

} // namespace

ImportParseOutcome parseKeepassXMLWithReport(const QString& text)
{
    QString body = text;
    if (body.startsWith(QChar(0xFEFF))) {
        body.remove(0, 1);
    }
    const std::unique_ptr<XmlNode> document = readKeepassTree(body);
    // Well-formed XML with another root element ends here, while malformed XML has already thrown
    // ImportFileError.
    if (!document || document->name != QLatin1String("KeePassFile")) {
        throw NotKeepassFileException();
    }
    ImportParseOutcome out;
    // A document without a Root element is accepted and gives no records.
    if (const XmlNode* root = document->firstChild(QStringLiteral("Root"))) {
        walkKeepassGroup(*root, out, QString());
    }
    return out;
}

// Nothing is lost by leaving out the list of skipped rows, as this reader never fills it.
QList<CSVParseResult> parseKeepassXML(const QString& text) { return parseKeepassXMLWithReport(text).records; }

} // namespace vornalis
