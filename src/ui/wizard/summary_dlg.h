#pragma once

#include "ui/wizard/wizard_dlg.h"

namespace lorvane {

class ConvertSession;

// The summary step: what the session does, a preview of its first rows under their target
// column names, and the settings that only matter when running (rows, errors to allow, log file).
class SummaryDlg : public WizardDlg {
    Q_OBJECT
public:
    explicit SummaryDlg(bool withPreview, QWidget* parent = nullptr);
    // Fills the page from the session: its description.
    virtual void ShowSession(const ConvertSession& session);
};

// The summary of a table destination, with the preview grid.
class PreviewSummaryDlg final : public SummaryDlg {
    Q_OBJECT
public:
    explicit PreviewSummaryDlg(QWidget* parent = nullptr) : SummaryDlg(true, parent) {
        setObjectName(QStringLiteral("PreviewSummaryDlg"));
    }
};

// The same page without the preview, for other destinations.
class SimpleSummaryDlg final : public SummaryDlg {
    Q_OBJECT
public:
    explicit SimpleSummaryDlg(QWidget* parent = nullptr) : SummaryDlg(false, parent) {
        setObjectName(QStringLiteral("SimpleSummaryDlg"));
    }
};

} // namespace lorvane
