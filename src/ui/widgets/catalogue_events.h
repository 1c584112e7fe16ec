#pragma once

#include <QObject>

namespace lorvane {

// Tells the windows that show the catalogue that tables may have been made or dropped (by the
// create-table dialog, by SQL run in a window), so that they read it again.
class CatalogueEvents final : public QObject {
    Q_OBJECT
public:
    static CatalogueEvents& Instance();
    static void TablesChanged() { emit Instance().tablesChanged(); }

signals:
    void tablesChanged();
};

} // namespace lorvane
