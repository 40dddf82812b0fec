#pragma once
// Every message box and input box of the programs goes through one replaceable prompt, so tests
// (and scripted runs) answer them. Flags and answers keep the Windows values the forms were
// written with: MessageBox(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES.
#include <string>

class QWidget;

namespace Helper {

enum : int {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class IMessagePrompt {
public:
    virtual ~IMessagePrompt() = default;
    // Returns one of the ID* answers; a closed box answers IDCANCEL (IDNO for MB_YESNO, IDOK for MB_OK).
    virtual int Message(QWidget* parent, const std::string& text, const std::string& caption, int flags) = 0;
    // The same with details under the box (the toolkit's "Show Details..."), what support reads
    // of an error; a prompt that has no place for them shows the text alone.
    virtual int DetailedMessage(QWidget* parent, const std::string& text, const std::string& caption, int flags,
                                const std::string& details) {
        return Message(parent, text, caption, flags);
    }
    // A one-line text entry; false when cancelled (value unchanged). password hides the typing.
    virtual bool Input(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value,
                       bool password) = 0;
};

// The prompt in use (the Qt one by default). Set is for tests and scripted runs; nullptr
// restores the Qt prompt. The prompt is not owned.
IMessagePrompt& MessagePrompt();
void SetMessagePrompt(IMessagePrompt* prompt);

// Shortcuts through the prompt in use. The caption defaults to the application's name.
int MessageBox(const std::string& text, const std::string& caption = {}, int flags = MB_OK, QWidget* parent = nullptr);
void ShowMessage(const std::string& text, QWidget* parent = nullptr);
// A box text's details (Except::BoxText) go under the box.
void ShowError(const std::string& text, QWidget* parent = nullptr);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, QWidget* parent = nullptr);
bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value, QWidget* parent = nullptr);

// The question before stored data are deleted: Да and Нет with Нет the default, so that a stray
// Enter deletes nothing. True when the answer is Да. icon: MB_ICONQUESTION or MB_ICONWARNING.
bool ConfirmDeletion(const std::string& text, const std::string& caption, QWidget* parent,
                     int icon = MB_ICONQUESTION);

}  // namespace Helper
