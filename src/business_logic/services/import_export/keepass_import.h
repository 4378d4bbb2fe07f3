#pragma once
// Reading a KeePass XML export: every entry becomes an internet account in the folder path of its
// groups.
#include "business_logic/services/import_export/import_records.h"

namespace vornalis {

// Throws NotKeepassFileException when the document's top element is not KeePassFile, and
// ImportFileError for text that is not well-formed XML, a document type declaration or entity
// (refused: reading never expands entities nor opens a file or the network), nesting deeper than
// a real export has, or a String without Key or Value.
ImportParseOutcome parseKeepassXMLWithReport(const QString& text);
QList<CSVParseResult> parseKeepassXML(const QString& text);

} // namespace vornalis
