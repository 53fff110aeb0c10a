#pragma once
// Internal: the stored text of a table ("CREATE TABLE t (...)") cut into its
// column definitions, so that a column's caption comment or its key's
// constraint name can be set without touching anything else.
#include <QString>
#include <QStringList>
#include <optional>

namespace ado::schema {

struct TableText {
    QString prefix;        // up to and including "("
    QStringList segments;  // column definitions and table constraints
    QString suffix;        // ")" and what follows
    QString join() const { return prefix + segments.join(u',') + suffix; }
};

std::optional<TableText> split(const QString& createText);
// Index of the segment defining the column (name without case), or -1.
int findColumn(const TableText& t, const QString& column);
QString columnName(const QString& segment);

// Caption comments: "[col] /* Caption: text */ TYPE ..."; "%", "*/" and line
// ends in the text are %-escaped.
QString caption(const QString& segment);  // "" when none
bool hasCaption(const QString& segment);
QString withCaption(const QString& segment, const QString& caption);
// The name of the PRIMARY KEY constraint in the segment ("" when unnamed).
QString primaryKeyName(const QString& segment);
QString withPrimaryKeyName(const QString& segment, const QString& name);

}  // namespace ado::schema
