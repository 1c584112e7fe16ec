/*
 * Declares the UI packages, views and controllers of the table destination area. A package holds
 * guarded pointers to the controls its BindControls finds on a form. A view works those controls
 * through a package reference and a DBDictionary. The controllers create the views and move values
 * between them and the options. TableDestController owns one schema controller and one table
 * controller. The source options it is given feed new tables and following the source.
 */
#pragma once

#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/data_convert_view.h"
#include "ui/wizard/ui_package.h"

#include <QPointer>

// Forward declarations are enough here because this header only holds pointers to these controls.
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class QWidget;

namespace lorvane {

class DBDictionary;
class DestSchemaOptions;
class DestTableOptions;
class FileNameEdit;
class SourceOptions;
class TableDestOptions;
class TextGrid;

// ---- packages

class DestSchemaUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TDestSchemaUIPackage)
public:
    // Resolves the control pointers below from the controls found on form.
    void BindControls(QWidget* form) override;
    // QPointer turns null when its control is deleted, so a package that outlives its form holds
    // no dangling pointer.
    QPointer<QLabel> lblDestSchema;
    QPointer<QComboBox> cbbDestSchema;
    // May be null after binding, so callers test it before use.
    QPointer<QWidget> grdTableList; // optional
};

class DestTableUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TDestTableUIPackage)
public:
    void BindControls(QWidget* form) override;
    QPointer<QComboBox> cbbDestTable;
    QPointer<QToolButton> btnNewTable;
    QPointer<QToolButton> btnRefreshTables;
    QPointer<QComboBox> cbbLoadType;
    QPointer<QLabel> lblUpdateKey;
    QPointer<QComboBox> cbbUpdateKey;
    QPointer<QCheckBox> chkSaveToSql;
    QPointer<FileNameEdit> edtSqlFile;
    QPointer<QComboBox> cbbEncoding;
    // Both may stay null after binding; test before connecting or showing them.
    QPointer<QAbstractButton> btnShowTableData;  // optional
    QPointer<QAbstractButton> btnShowTableCount; // optional
};

class TableDestUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TTableDestUIPackage)
public:
    void BindControls(QWidget* form) override;
    // The two parts are held by value, so they live and die with this package.
    DestSchemaUIPackage Schema;
    DestTableUIPackage Table;
};

// ---- views

// The schema box, filled from the target catalogue.
class DestSchemaView final : public DataConvertView {
    Q_OBJECT
public:
    // The view keeps a reference to package, so the package must outlive the view.
    DestSchemaView(DestSchemaUIPackage& package, DBDictionary* dictionary);
    void SelectSchema(const QString& name);
    QString SchemaName() const;

private:
    DestSchemaUIPackage& p_;
    DBDictionary* dictionary_;
};

// The table, load type, key and script file controls.
class DestTableView final : public DataConvertView {
    Q_OBJECT
public:
    // schema is the starting value of schema_, which SetSchema later replaces.
    DestTableView(DestTableUIPackage& package, DBDictionary* dictionary, const QString& schema);

    bool Check() override;

    void SetSchema(const QString& name);
    QString Schema() const { return schema_; }
    void SelectTable(const QString& name);
    void SelectLoadType(const QString& text);
    void SelectUpdateKey(const QString& text);
    void SetSaveToSql(bool on);
    void RefreshTables();
    void FollowSource(const QString& itemName);
    // The source whose columns a new table is proposed from (not owned).
    void SetSource(SourceOptions* source) { source_ = source; }
    // Proposes the source's columns in the create-table dialog; true when a table was created.
    bool CreateNewTable();

    QString TableName() const;
    QString LoadType() const;
    QString UpdateKey() const;
    bool SaveToSql() const;
    QString SqlFile() const;
    QString Encoding() const;
    // Returns a non-const reference from a const view, so callers can change the controls through
    // it.
    DestTableUIPackage& Package() const { return p_; }

private:
    void fillTables();
    void fillUpdateKeys();
    void showUpdateKey();
    void showTableData(bool count);

    DestTableUIPackage& p_;
    DBDictionary* dictionary_;
    // The schema set at construction or by SetSchema, and the value Schema() returns.
    QString schema_;
    // Null until SetSource is called; the view does not own it.
    SourceOptions* source_ = nullptr;
};

// ---- controllers

// Base of destination controllers: the source options it is given (for new tables and to follow
// the source).
class DestController : public DataConvertController {
public:
    // Stores the pointer only; the controller takes no ownership.
    void SetSourceOptions(SourceOptions* source) override { source_ = source; }
    SourceOptions* Source() const { return source_; }

protected:
    // Protected so that derived controllers read it directly; null until SetSourceOptions.
    SourceOptions* source_ = nullptr;
};

// Derives from DataConvertController rather than DestController, so it keeps no source options.
class DestSchemaController final : public DataConvertController {
    LORVANE_RTTI_CLASS(TDestSchemaController)
public:
    void CreateView() override;
    void SaveToOptions() override;
    void LoadFromOptions() override;
    // The static_cast assumes the current view is a DestSchemaView, so call it only after
    // CreateView has made one.
    DestSchemaView* SchemaView() const { return static_cast<DestSchemaView*>(View()); }
    DestSchemaOptions* SchemaOptions() const;
};

class DestTableController final : public DestController {
    LORVANE_RTTI_CLASS(TDestTableController)
public:
    void CreateView() override;
    void SaveToOptions() override;
    void LoadFromOptions() override;
    void SetSourceOptions(SourceOptions* source) override;
    void SetSchema(const QString& name);
    void FollowSource();

    // Where the view starts: the schema box's choice.
    void SetInitialSchema(const QString& schema) { initialSchema_ = schema; }
    // Stays null until set.
    void SetSchemaOptions(DestSchemaOptions* schema) { schemaOptions_ = schema; }
    // Same rule as SchemaView: valid only once CreateView has installed a DestTableView.
    DestTableView* TableView() const { return static_cast<DestTableView*>(View()); }
    DestTableOptions* TableOptions() const;

private:
    // Empty until SetInitialSchema is called.
    QString initialSchema_;
    DestSchemaOptions* schemaOptions_ = nullptr;
};

// The target page's upper half: schema and table.
class TableDestController final : public DestController {
    LORVANE_RTTI_CLASS(TTableDestController)
public:
    TableDestController();
    ~TableDestController() override;

    void SetOptions(DataConvertModel* options) override;
    void InitUIForSubControllers() override;
    void SetSourceOptions(SourceOptions* source) override;
    void SourceChanged() override;
    void ViewTarget() override;

    // Both dereference the owned pointers, so schema_ and table_ must be non-null when these are
    // called.
    DestSchemaController& SchemaController() const { return *schema_; }
    DestTableController& TableController() const { return *table_; }
    TableDestOptions* DestOptions() const { return dest_; }

private:
    // Owned sub-controllers, destroyed with this controller.
    std::unique_ptr<DestSchemaController> schema_;
    std::unique_ptr<DestTableController> table_;
    // A raw pointer, null by default; DestOptions returns it as is.
    TableDestOptions* dest_ = nullptr;
};

// The target's rows in a read-only grid ("select * from" the table), or the script file's text.
void ShowTargetData(QWidget* parent, DBDictionary& dictionary, const QString& schema, const QString& table,
                    bool count = false);

} // namespace lorvane
