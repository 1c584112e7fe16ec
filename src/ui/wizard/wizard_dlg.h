#pragma once

#include <QDialog>
#include <functional>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace lorvane {

class StepList;

// Base of every wizard page: the step list down the left side, the page's own controls in the work
// area, Back, Next and Cancel at the bottom. The wizard sets the callbacks; Cancel, Escape and the
// close box all close the page, which ends the whole wizard.
class WizardDlg : public QDialog {
    Q_OBJECT
public:
    explicit WizardDlg(QWidget* parent = nullptr);

    std::function<void(WizardDlg*)> OnBack;
    std::function<void(WizardDlg*)> OnNext;
    std::function<void(WizardDlg*)> OnPageClose;

    StepList* Steps() const { return wimg1_; }
    QWidget* WorkArea() const { return workArea_; }
    QPushButton* BackButton() const { return btnBack_; }
    QPushButton* NextButton() const { return btnNext_; }
    QPushButton* CancelButton() const { return btnCancel_; }

    // While busy the page refuses to close and its Back, Next and Cancel wait; with an indicator it
    // also shows a moving bar and the text.
    void SetBusy(bool busy, const QString& text = {}, bool indicator = true);
    bool IsBusy() const { return busy_ > 0; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    StepList* wimg1_;
    QWidget* workArea_;
    QLabel* lblBusy_;
    QProgressBar* pgBusy_;
    QPushButton* btnBack_;
    QPushButton* btnNext_;
    QPushButton* btnCancel_;
    int busy_ = 0;
    QList<bool> enabledBeforeBusy_;
};

} // namespace lorvane
