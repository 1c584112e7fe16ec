#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

namespace lorvane {

// An ordered list of name=value entries whose names compare without regard to case. SetValue keeps
// one entry per name: setting a name again rewrites the earlier entry in its place, spelling
// included. Add appends even when the name is already there.
class NameValueList {
public:
    struct Entry {
        QString Name;
        QString Value;
        bool operator==(const Entry&) const = default;
    };

    NameValueList() = default;
    NameValueList(std::initializer_list<std::pair<QString, QString>> entries);

    int Count() const { return int(entries_.size()); }
    bool IsEmpty() const { return entries_.isEmpty(); }
    void Clear() {
        entries_.clear();
        index_.clear();
    }

    const QString& Name(int index) const { return entries_.at(index).Name; }
    const QString& ValueFromIndex(int index) const { return entries_.at(index).Value; }
    void SetValueFromIndex(int index, const QString& value) { entries_[index].Value = value; }

    // Position of the first entry with the name, -1 when none.
    int IndexOfName(const QString& name) const;
    bool Contains(const QString& name) const { return IndexOfName(name) >= 0; }
    // Value of the first entry with the name; empty when none.
    QString Value(const QString& name) const;
    void SetValue(const QString& name, const QString& value);
    void Add(const QString& name, const QString& value);
    // Removes the first entry with the name; false when none.
    bool Remove(const QString& name);

    QStringList Names() const;
    // "name=value", one per entry.
    QStringList Lines() const;
    // The lines joined with CR LF.
    QString Text() const;
    // Reads "name=value" lines (the first "=" splits; a line without one is a name with no value).
    static NameValueList FromLines(const QStringList& lines);

    const QList<Entry>& Entries() const { return entries_; }
    QList<Entry>::const_iterator begin() const { return entries_.cbegin(); }
    QList<Entry>::const_iterator end() const { return entries_.cend(); }

    bool operator==(const NameValueList& o) const { return entries_ == o.entries_; }

private:
    QList<Entry> entries_;
    // Folded name -> first position, built once a list is long enough that a scan per lookup
    // would make filling it quadratic (tables with many thousands of columns).
    static constexpr qsizetype kIndexFrom = 32;
    mutable QHash<QString, int> index_;
};

} // namespace lorvane
