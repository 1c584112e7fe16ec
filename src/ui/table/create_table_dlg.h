#pragma once

#include "db/name_value_list.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QPushButton;

namespace lorvane {

class DBDictionary;
class DBObjectFactory;
class SqlExecutor;
class TableCreator;
class TableInfo;

// "Sql Message": what a create did, and the statements it ran.
class SqlMessageForm final : public QDialog {
    Q_OBJECT
public:
    explicit SqlMessageForm(QWidget* parent = nullptr);
    void SetMessage(const QString& message, const QString& sql, const QString& detail = {});
    QString Message() const;
    QString Sql() const;

private:
    QLabel* txtMessage_;
    QLabel* txtDetail_;
    QPlainTextEdit* edtSql_;
};

// "Create Table": the columns and indexes of a new table (proposed from an import source, or
// empty), or an existing table's structure to look at. The table creator of the database builds
// and runs the statements.
class CreateTableDlg final : public QDialog {
    Q_OBJECT
public:
    // Grid column positions.
    enum Column { ColName, ColType, ColDefault, ColNotNull, ColPrimaryKey, ColAutoIncrement, ColumnCount };
    enum IndexColumn { IdxName, IdxColumns, IdxType, IndexColumnCount };

    explicit CreateTableDlg(QWidget* parent = nullptr);
    ~CreateTableDlg() override;

    // The object tree's "Create Table": the created table's name, or empty when cancelled or failed.
    static QString CreateEmptyTable(QWidget* parent, DBObjectFactory& factory, const QString& schema);
    // The object tree's "View Table Struct": the table's columns and indexes, read only.
    static void ViewTableStructure(QWidget* parent, DBObjectFactory& factory, const QString& schema,
                                   const QString& table);

    void SetViewOnly(bool on);
    bool ViewOnly() const { return viewOnly_; }
    // Not owned; its type names, type modes and the column properties it supports.
    void SetCreator(TableCreator* creator);
    void SetSqlExecutor(SqlExecutor* executor) { executor_ = executor; }
    // Lists the dictionary's schemas and selects preferred, else its current one, else the default.
    void SetSchemas(DBDictionary& dictionary, const QString& preferred = {});
    void SetTableName(const QString& name);
    // Column name = column type text, in source order.
    void SetProposedColumns(const NameValueList& columns) { proposed_ = columns; }
    void FillFromProposal();
    void FillFromTable(const TableInfo& info);

    QString CreatedTableName() const;
    QString SchemaName() const;
    bool Result() const { return result_; }

    // The table description the dialog holds (names and types trimmed).
    TableInfo BuildTableInfo() const;
    // Empty when the dialog's contents can be created, else the first problem's message (shown,
    // its place focused).
    bool Validate();
    // Creates the table; shows "Sql Message"; true when created.
    bool CreateTable();
    // "View SQL" / "View Form".
    void ShowSql(bool sql);
    void SetTypeMode(const QString& mode);

    // Grid access for the callers and tests.
    QTableWidget* Columns() const { return grdColumns_; }
    QTableWidget* Indexes() const { return grdIndexes_; }
    int AddColumnRow(int at, const QString& name, const QString& type);
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    bool Checked(int row, int column) const;
    void SetChecked(int row, int column, bool on);
    int AddIndexRow(int at, const QString& name, const QString& columns, const QString& type);
    QString IndexText(int row, int column) const;
    QString SqlText() const;

    void accept() override;
    void reject() override;

private:
    // The builders of the constructor, one per group of controls.
    QFormLayout* buildNameRows();
    void buildColumnsPage();
    void buildIndexesPage();
    void buildPanels(QFormLayout* names);
    QHBoxLayout* buildButtons();
    void connectSignals();

    void insertColumn();
    void deleteColumn();
    void insertIndex();
    void deleteIndex();
    void columnItemChanged(int row, int column);
    // Tab reaches the data type boxes in the grid's rows right after the grid, top to bottom.
    void chainTypeBoxes();
    // Widens the name and type columns to what they show, the given widths at least.
    void fitColumns();
    void showMessageAt(const QString& message, QWidget* focus);
    QString uniqueName(const QString& name, const QStringList& taken) const;

    TableCreator* creator_ = nullptr;
    SqlExecutor* executor_ = nullptr;
    bool viewOnly_ = false;
    bool result_ = false;
    bool filling_ = false;
    NameValueList proposed_;
    QStringList detectedTypes_; // one per column row

    QLabel* lblSchema_;
    QComboBox* cbbSchema_;
    QLineEdit* edtTableName_;
    QComboBox* cbbFieldTypeMode_;
    QTabWidget* pcTable_;
    QWidget* tsColumns_;
    QWidget* tsIndexes_;
    QTableWidget* grdColumns_;
    QTableWidget* grdIndexes_;
    QToolButton *btnInsertColumn_, *btnDeleteColumn_, *btnInsertIndex_, *btnDeleteIndex_;
    QStackedWidget* panels_;
    QPlainTextEdit* synSql_;
    QToolButton* btnChangeView_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
    std::unique_ptr<SqlMessageForm> sqlMessage_;
};

} // namespace lorvane
