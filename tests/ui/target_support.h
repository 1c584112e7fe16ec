/*
 * Gives wizard tests typed access to the target page's controls by object name, plus a Postgres
 * target factory that is logged on with the test parameters and published for the pages while it
 * lives. TargetPage reads the field map model behind the grid row by row. It edits that model
 * through setData, the same path an editor's choice takes.
 */
#pragma once

// The target page's controls and a logged-on target side for the wizard tests.

#include "wizard_support.h"

#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "platform/strings.h"
#include "support/pg_test_support.h"
#include "ui/wizard/field_map_ui.h"

#include <QCheckBox>
#include <QTableView>

namespace lorvane::test {

// A target factory logged on to the test database and published for the wizard's pages.
struct PublishedTarget {
    std::unique_ptr<DBObjectFactory> factory;
    // A failed logon ends the run. The factory is published in the second slot, and the destructor
    // clears both slots before the unique_ptr member frees the factory.
    PublishedTarget() {
        factory = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
        if (!factory->GetLogon()->LogonByCmdParams(LogonParams()))
            qFatal("test logon failed");
        PublishDBObjectFactories(nullptr, factory.get());
    }
    ~PublishedTarget() { PublishDBObjectFactories(nullptr, nullptr); }
};

struct TargetPage {
    WizardDlg* page;
    explicit TargetPage(WizardDlg* p) : page(p) {}
    QComboBox* Schema() const { return Child<QComboBox>(page, "cbbDestSchema"); }
    QComboBox* Table() const { return Child<QComboBox>(page, "cbbDestTable"); }
    QComboBox* LoadType() const { return Child<QComboBox>(page, "cbbLoadType"); }
    QComboBox* UpdateKey() const { return Child<QComboBox>(page, "cbbUpdateKey"); }
    QCheckBox* SaveToSql() const { return Child<QCheckBox>(page, "chkSaveToSql"); }
    FileNameEdit* SqlFile() const { return Child<FileNameEdit>(page, "edtSqlFile"); }
    QComboBox* Encoding() const { return Child<QComboBox>(page, "cbbEncoding"); }
    QTableView* Grid() const { return Child<QTableView>(page, "grdFields"); }
    FieldMapModel& Map() const { return *qobject_cast<FieldMapModel*>(Grid()->model()); }

    QStringList Fields() const {
        QStringList out;
        // Each row stores an index into the model's Fields list; value() gives an empty string for
        // an index outside it.
        for (int r = 0; r < Map().rowCount(); ++r)
            out << Map().Fields.value(Map().At(r).Field);
        return out;
    }
    QStringList Files() const {
        QStringList out;
        for (int r = 0; r < Map().rowCount(); ++r)
            out << Map().At(r).File;
        return out;
    }
    QList<bool> Ticks() const {
        QList<bool> out;
        for (int r = 0; r < Map().rowCount(); ++r)
            out << Map().At(r).Include;
        return out;
    }
    // The user picks a field in a row (the editor's choice reaches the model).
    void ChooseField(int row, const QString& field) const {
        // Writes the field's position in Fields as an int under EditRole, the value an editor
        // would write.
        Map().setData(Map().index(row, FieldMapView::ColFieldName), int(IndexOfText(Map().Fields, field)),
                      Qt::EditRole);
    }
    void Tick(int row, bool on) const {
        Map().setData(Map().index(row, FieldMapView::ColInclude), on ? Qt::Checked : Qt::Unchecked,
                      Qt::CheckStateRole);
    }
};

} // namespace lorvane::test
