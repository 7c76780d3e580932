// A Prompter that answers from a script the test writes beforehand and records every question.
// A question the script does not expect (or of another kind) fails the test and is cancelled.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "gui/Prompter.h"

class ScriptedPrompter : public Prompter {
public:
    enum class Kind { Message, OpenFile, SaveFile, SingleChoice, TextEntry, About, SaveChanges };

    struct Call {
        Kind kind;
        std::string text;     // message text, dialog title or choice message
        std::string caption;  // message or choice caption; default file name of file dialogs
        std::string wildcard;
        std::string defaultText;  // text entry: the text offered
        long style = 0;
        std::vector<std::string> choices;
        int initialSelection = -1;

        Call(Kind k, std::string t, std::string c)
            : kind(k), text(std::move(t)), caption(std::move(c)) {}
    };

    void ExpectMessage(int answer = wxOK) { script_.push_back({Kind::Message, "", answer}); }
    void ExpectOpenFile(const std::string& path) { script_.push_back({Kind::OpenFile, path, 0}); }
    void ExpectSaveFile(const std::string& path) { script_.push_back({Kind::SaveFile, path, 0}); }
    // The answer to a typed save dialog: the path and the index of the filter chosen.
    void ExpectSaveFileOfType(const std::string& path, int filter) {
        script_.push_back({Kind::SaveFile, path, filter});
    }
    void ExpectChoice(int index) { script_.push_back({Kind::SingleChoice, "", index}); }
    // The answer to a text-entry dialog: the text typed, or a cancel.
    void ExpectTextEntry(const std::string& text, bool ok = true) {
        script_.push_back({Kind::TextEntry, text, ok ? 1 : 0});
    }
    void ExpectAbout() { script_.push_back({Kind::About, "", 0}); }
    // The answer to the unsaved-changes question: wxYES (save), wxNO (discard) or wxCANCEL.
    void ExpectSaveChanges(int answer) { script_.push_back({Kind::SaveChanges, "", answer}); }

    // Every scripted answer has been asked for.
    void ExpectScriptUsed() {
        EXPECT_TRUE(script_.empty()) << script_.size() << " scripted answer(s) never asked for";
    }

    const std::vector<Call>& Calls() const { return calls_; }
    const std::vector<std::string>& BusyMessages() const { return busy_; }
    const wxAboutDialogInfo& LastAbout() const { return about_; }

    int Message(wxWindow*, const wxString& text, const wxString& caption, long style) override {
        Call c{Kind::Message, Utf8(text), Utf8(caption)};
        c.style = style;
        calls_.push_back(c);
        const Answer* a = Next(Kind::Message, c.text);
        return a ? a->number : wxCANCEL;
    }

    wxString OpenFile(wxWindow*, const wxString& title, const wxString&, const wxString& file,
                      const wxString& wildcard) override {
        return File(Kind::OpenFile, title, file, wildcard);
    }

    wxString SaveFile(wxWindow*, const wxString& title, const wxString&, const wxString& file,
                      const wxString& wildcard) override {
        return File(Kind::SaveFile, title, file, wildcard);
    }

    wxString SaveFileOfType(wxWindow*, const wxString& title, const wxString& wildcard,
                            int& filterIndex) override {
        const wxString path = File(Kind::SaveFile, title, "", wildcard);
        if (!path.empty()) filterIndex = last_.number;
        return path;
    }

    int SingleChoice(wxWindow*, const wxString& message, const wxString& caption,
                     const wxArrayString& choices, int initialSelection) override {
        Call c{Kind::SingleChoice, Utf8(message), Utf8(caption)};
        for (const wxString& s : choices) c.choices.push_back(Utf8(s));
        c.initialSelection = initialSelection;
        calls_.push_back(c);
        const Answer* a = Next(Kind::SingleChoice, c.text);
        return a ? a->number : -1;
    }

    bool TextEntry(wxWindow*, const wxString& message, const wxString& caption,
                   wxString& value) override {
        Call c{Kind::TextEntry, Utf8(message), Utf8(caption)};
        c.defaultText = Utf8(value);
        calls_.push_back(c);
        const Answer* a = Next(Kind::TextEntry, c.text);
        if (a == nullptr || a->number == 0) return false;
        value = wxString::FromUTF8(a->path);
        return true;
    }

    void About(wxWindow*, const wxAboutDialogInfo& info) override {
        calls_.push_back({Kind::About, Utf8(info.GetName()), ""});
        about_ = info;
        Next(Kind::About, "About");
    }

    int SaveChanges(wxWindow*, const wxString& text, const wxString& caption) override {
        calls_.push_back({Kind::SaveChanges, Utf8(text), Utf8(caption)});
        const Answer* a = Next(Kind::SaveChanges, calls_.back().text);
        return a ? a->number : wxCANCEL;
    }

    std::unique_ptr<BusyNotice> Busy(wxWindow*, const wxString& message) override {
        busy_.push_back(Utf8(message));
        return std::make_unique<BusyNotice>();
    }

private:
    struct Answer {
        Kind kind;
        std::string path;
        int number;
    };

    static std::string Utf8(const wxString& s) { return std::string(s.utf8_str().data()); }

    wxString File(Kind kind, const wxString& title, const wxString& file,
                  const wxString& wildcard) {
        Call c{kind, Utf8(title), Utf8(file)};
        c.wildcard = Utf8(wildcard);
        calls_.push_back(c);
        const Answer* a = Next(kind, c.text);
        return a ? wxString::FromUTF8(a->path) : wxString();
    }

    const Answer* Next(Kind kind, const std::string& what) {
        if (script_.empty() || script_.front().kind != kind) {
            ADD_FAILURE() << "unexpected prompt: \"" << what << "\"";
            return nullptr;
        }
        last_ = script_.front();
        script_.pop_front();
        return &last_;
    }

    std::deque<Answer> script_;
    Answer last_{Kind::Message, "", 0};
    std::vector<Call> calls_;
    std::vector<std::string> busy_;
    wxAboutDialogInfo about_;
};
