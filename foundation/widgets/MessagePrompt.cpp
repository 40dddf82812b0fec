/*
 * Asks the user through one replaceable prompt object. The free functions turn their arguments
 * into message flags or a password switch and forward to whatever MessagePrompt() returns at that
 * moment: the installed prompt, or the built-in Qt one when none is set. The built-in one turns
 * the flags into a modal QMessageBox and its result back into an ID code, so callers never see
 * Qt's button values.
 */
#include "foundation/widgets/MessagePrompt.h"

#include "foundation/Except/HandledError.h"
#include "foundation/widgets/UiGuards.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <atomic>

namespace Helper {

namespace {

class CQtPrompt : public IMessagePrompt {
public:
    int Message(QWidget* parent, const std::string& text, const std::string& caption, int flags) override {
        return DetailedMessage(parent, text, caption, flags, {});
    }

    int DetailedMessage(QWidget* parent, const std::string& text, const std::string& caption, int flags,
                        const std::string& details) override {
        // Without a parent the box goes over the active window; when there is none either, it
        // opens unowned.
        QMessageBox box(parent ? parent : QApplication::activeWindow());
        box.setWindowTitle(QString::fromStdString(caption.empty() ? QApplication::applicationName().toStdString() : caption));
        box.setText(QString::fromStdString(text));
        if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
        // The flags pack separate choices: the low four bits select the button set, the next four
        // the icon, and the default button lies above them.
        switch (flags & 0xF0) {
            case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
            case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
            case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
            case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
            default: break;
        }
        struct Button { QMessageBox::StandardButton Qt; int Id; };
        // The order matters: the default button is picked below by its index in this list.
        std::vector<Button> buttons;
        switch (flags & 0xF) {
            case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
            case MB_ABORTRETRYIGNORE:
                buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
                break;
            case MB_YESNOCANCEL:
                buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
                break;
            case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
            case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
            default: buttons = {{QMessageBox::Ok, IDOK}}; break;
        }
        QMessageBox::StandardButtons set;
        for (const auto& b : buttons) set |= b.Qt;
        box.setStandardButtons(set);
        // MB_DEFBUTTON2 with MB_YESNO gives index 1, the No button. An index past the list, such
        // as 2 with two buttons, sets no default and leaves the choice to Qt.
        const size_t def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
        if (def < buttons.size()) box.setDefaultButton(buttons[def].Qt);
        // The lambda's scope ends the cursor guard as soon as the box closes, before the result is
        // mapped.
        const int result = [&] {
            CModalCursorGuard cursor;
            return box.exec();
        }();
        for (const auto& b : buttons)
            if (result == b.Qt) return b.Id;
        // Closed by the window's box or Escape.
        switch (flags & 0xF) {
            case MB_OK: return IDOK;
            case MB_YESNO: return IDNO;
            // For MB_ABORTRETRYIGNORE this is a fourth answer that none of its buttons gives, so
            // its callers must expect IDCANCEL too.
            default: return IDCANCEL;
        }
    }

    bool Input(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value,
               bool password) override {
        bool ok = false;
        CModalCursorGuard cursor;
        // A password field starts empty, whatever value holds.
        const QString text = QInputDialog::getText(parent ? parent : QApplication::activeWindow(),
                                                   QString::fromStdString(caption), QString::fromStdString(prompt),
                                                   password ? QLineEdit::Password : QLineEdit::Normal,
                                                   password ? QString() : QString::fromStdString(value), &ok);
        // On cancel value keeps its content; an empty text that was accepted replaces it and still
        // returns true.
        if (ok) value = text.toStdString();
        return ok;
    }
};

CQtPrompt g_QtPrompt;
// Not owned: an installed prompt must outlive its use here. Null selects the built-in one.
std::atomic<IMessagePrompt*> g_Prompt{nullptr};

}  // namespace

IMessagePrompt& MessagePrompt() {
    IMessagePrompt* p = g_Prompt.load();
    return p ? *p : g_QtPrompt;
}

void SetMessagePrompt(IMessagePrompt* prompt) {
    g_Prompt.store(prompt);
}

int MessageBox(const std::string& text, const std::string& caption, int flags, QWidget* parent) {
    return MessagePrompt().Message(parent, text, caption, flags);
}

void ShowMessage(const std::string& text, QWidget* parent) {
    MessagePrompt().Message(parent, text, {}, MB_OK);
}

void ShowError(const std::string& text, QWidget* parent) {
    // Only here is the text split, its details going under the box; MessageBox and ShowMessage
    // pass theirs whole.
    const Except::CBoxParts parts = Except::SplitBoxText(text);
    MessagePrompt().DetailedMessage(parent, parts.Text, {}, MB_OK | MB_ICONERROR, parts.Details);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, QWidget* parent) {
    return MessagePrompt().Input(parent, caption, prompt, value, false);
}

bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value, QWidget* parent) {
    return MessagePrompt().Input(parent, caption, prompt, value, true);
}

bool ConfirmDeletion(const std::string& text, const std::string& caption, QWidget* parent, int icon) {
    // Only an explicit Yes confirms: Enter falls on No, and closing the box counts as No. The icon
    // is merged into the flags, so it must be an MB_ICON value; other bits would change the
    // buttons.
    return MessagePrompt().Message(parent, text, caption, MB_YESNO | icon | MB_DEFBUTTON2) == IDYES;
}

}  // namespace Helper
