#include "db/name_value_list.h"

#include "platform/strings.h"

namespace lorvane {

NameValueList::NameValueList(std::initializer_list<std::pair<QString, QString>> entries) {
    for (const auto& [name, value] : entries)
        SetValue(name, value);
}

int NameValueList::IndexOfName(const QString& name) const {
    if (entries_.size() < kIndexFrom) {
        for (qsizetype i = 0; i < entries_.size(); ++i)
            if (SameText(entries_[i].Name, name))
                return int(i);
        return -1;
    }
    if (index_.isEmpty())
        for (qsizetype i = entries_.size(); i-- > 0;)
            index_.insert(entries_[i].Name.toCaseFolded(), int(i));
    return index_.value(name.toCaseFolded(), -1);
}

void NameValueList::Add(const QString& name, const QString& value) {
    if (!index_.isEmpty()) {
        const QString folded = name.toCaseFolded();
        if (!index_.contains(folded))
            index_.insert(folded, int(entries_.size()));
    }
    entries_.append({name, value});
}

QString NameValueList::Value(const QString& name) const {
    const int i = IndexOfName(name);
    return i < 0 ? QString() : entries_[i].Value;
}

void NameValueList::SetValue(const QString& name, const QString& value) {
    const int i = IndexOfName(name);
    if (i < 0)
        Add(name, value);
    else
        entries_[i] = {name, value};
}

bool NameValueList::Remove(const QString& name) {
    const int i = IndexOfName(name);
    if (i < 0)
        return false;
    entries_.removeAt(i);
    index_.clear();
    return true;
}

QStringList NameValueList::Names() const {
    QStringList names;
    names.reserve(entries_.size());
    for (const auto& e : entries_)
        names.append(e.Name);
    return names;
}

QStringList NameValueList::Lines() const {
    QStringList lines;
    lines.reserve(entries_.size());
    for (const auto& e : entries_)
        lines.append(e.Name + u'=' + e.Value);
    return lines;
}

QString NameValueList::Text() const { return Lines().join(QStringLiteral("\r\n")); }

NameValueList NameValueList::FromLines(const QStringList& lines) {
    NameValueList list;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            list.Add(line, QString());
        else
            list.Add(line.left(eq), line.mid(eq + 1));
    }
    return list;
}

} // namespace lorvane
