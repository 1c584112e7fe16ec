#pragma once

// What the window tests share: a scripted seam that records every text, a driver for modal
// forms found by name, and screenshots into <build>/screenshots.

#include "app/ui_services.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>

namespace lorvane::test {

// Records each text exactly and answers from a script (No and empty names when it runs dry).
class ScriptedUi final : public UiServices {
public:
    struct Call {
        QString kind; // "message", "error", "confirm", "confirm ok/cancel", "open", "save", "folder", "url"
        QString text;
    };

    void ShowMessage(const QString& text) override { record(QStringLiteral("message"), text); }
    void ShowError(const QString& text) override { record(QStringLiteral("error"), text); }
    Answer Confirm(const QString& text, bool) override {
        record(QStringLiteral("confirm"), text);
        if (answers.empty())
            return Answer::No;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    // OK is Yes in the script; anything else (and a dry script) is Cancel.
    bool ConfirmDestructive(const QString& text) override {
        record(QStringLiteral("confirm ok/cancel"), text);
        if (answers.empty())
            return false;
        const Answer a = answers.front();
        answers.pop_front();
        return a == Answer::Yes;
    }
    QString OpenFileName(const QString& title, const QString& filter, const QString&) override {
        record(QStringLiteral("open"), filter);
        return nextName();
    }
    QString SaveFileName(const QString& title, const QString& filter, const QString&) override {
        record(QStringLiteral("save"), filter);
        return nextName();
    }
    QString ChooseFolder(const QString& title, const QString&) override {
        record(QStringLiteral("folder"), title);
        return nextName();
    }
    // Records the prompt; the title goes to inputTitles. An empty script cancels.
    bool InputBox(const QString& title, const QString& prompt, QString& value) override {
        inputTitles << title;
        record(QStringLiteral("input"), prompt);
        if (inputs.empty())
            return false;
        const std::optional<QString> a = inputs.front();
        inputs.pop_front();
        if (!a)
            return false;
        value = *a;
        return true;
    }
    bool OpenUrl(const QString& url) override {
        record(QStringLiteral("url"), url);
        return openUrlResult;
    }
    void SetWaitCursor(bool on) override {
        waitDepth += on ? 1 : -1;
        if (on)
            ++waitCount;
    }

    QStringList Texts(const QString& kind) const {
        QStringList out;
        for (const Call& c : calls)
            if (c.kind == kind)
                out << c.text;
        return out;
    }
    void Clear() {
        calls.clear();
        answers.clear();
        names.clear();
        inputs.clear();
        inputTitles.clear();
        waitCount = 0;
    }

    std::vector<Call> calls;
    std::deque<Answer> answers;
    std::deque<QString> names;
    std::deque<std::optional<QString>> inputs; // nullopt: Cancel
    QStringList inputTitles;
    bool openUrlResult = true;
    int waitDepth = 0;
    int waitCount = 0;
    // Runs when a message or error is shown (a test may close a dialog from here).
    std::function<void(const Call&)> onShow;

private:
    void record(const QString& kind, const QString& text) {
        calls.push_back({kind, text});
        if (onShow)
            onShow(calls.back());
    }
    QString nextName() {
        if (names.empty())
            return {};
        const QString n = names.front();
        names.pop_front();
        return n;
    }
};

// Installs the scripted seam for one scope.
class ScopedUi final {
public:
    explicit ScopedUi(ScriptedUi& ui) { UiServices::Install(&ui); }
    ~ScopedUi() { UiServices::Install(nullptr); }
};

// Calls act with the modal dialog named name as soon as it is shown, within the test function
// (and data row) that asked for it. Returns a flag that tells afterwards whether it was found. The
// watch ends when the dialog came, when the test that started it has ended (so act, which may
// hold references into that test, never runs for another); no time limit, since on a slow or
// instrumented build a dialog may come late. It belongs to the application, so nothing is left
// behind at exit.
inline std::shared_ptr<bool> WhenModal(const QString& name, std::function<void(QDialog*)> act) {
    auto found = std::make_shared<bool>(false);
    auto* timer = new QTimer(QCoreApplication::instance());
    const QByteArray function = QTest::currentTestFunction() ? QByteArray(QTest::currentTestFunction()) : QByteArray();
    const QByteArray row = QTest::currentDataTag() ? QByteArray(QTest::currentDataTag()) : QByteArray();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, act, found, function, row] {
        const QByteArray nowFunction = QTest::currentTestFunction() ? QByteArray(QTest::currentTestFunction()) : QByteArray();
        const QByteArray nowRow = QTest::currentDataTag() ? QByteArray(QTest::currentDataTag()) : QByteArray();
        if (nowFunction != function || nowRow != row) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == name && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            *found = true;
            act(qobject_cast<QDialog*>(modal));
        }
    });
    timer->start(10);
    return found;
}

// <build>/screenshots, made when missing.
inline QString ScreenshotDir() {
    const QString dir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QDir().mkpath(dir);
    return dir;
}

// Lays the widget out and saves what it shows as <build>/screenshots/<name>.png.
inline bool SaveScreenshot(QWidget* widget, const QString& name) {
    if (!widget->isVisible())
        widget->show();
    QApplication::processEvents();
    return widget->grab().save(ScreenshotDir() + u'/' + name + QStringLiteral(".png"));
}

template <class T> T* Child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QLatin1String(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}

} // namespace lorvane::test
