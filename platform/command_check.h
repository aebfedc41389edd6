#pragma once

// Private to the restart command (platform/restart_command.h): one simple command of a shell line
// checked against what it will run, looked up as the shell and the wrappers before it look it up.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"
#include "platform/shell_line.h"

namespace vellmora::platform::restart {

// The restart into DOSBox, which has a check of its own.
inline constexpr std::string_view kDosBoxRestart = "vellmora-dosbox";

// What the commands before one have set where it runs: in a subshell, what its parent had.
struct Scope {
    std::map<std::string, std::optional<std::string>> variables;  // set, or unset
    std::optional<std::string> folder = "";  // relative to this one's; unknown after "cd -"
    std::vector<std::string> aliases;

    // As the shell has it: set here, or else in this process's environment.
    std::optional<std::string> Variable(const std::string& name) const;
};

// A program started as the shell would start it: its path, its arguments (its name first) and
// the settings of its environment.
struct ProgramStart {
    std::string path;
    std::vector<std::string> arguments;
    std::vector<EnvironmentSetting> settings;
};

struct Wrapper;

// One simple command's check: the command it runs, behind the wrappers before it, looked up where
// it will be; and what it sets for the commands after it.
class CommandCheck {
  public:
    // problem gets the first reason (without the setting's name) and warnings what could not be
    // checked; scope is where the command runs, and what it sets stays there.
    CommandCheck(const ShellLine& line, Scope& scope, std::string& problem,
                 std::vector<std::string>& warnings)
        : line_(line), scope_(scope), problem_(problem), warnings_(warnings) {}

    void Check(const SimpleCommand& command);
    bool NamesDosBox() const { return names_dosbox_; }
    // vellmora-dosbox as the command itself, with what the shell would start it with, when the
    // platform can start it so too: no wrapper, no redirection, no pattern to expand.
    const std::optional<ProgramStart>& DosBoxStart() const { return dosbox_start_; }

  private:
    bool Assign(const Assignment& assignment);
    bool CheckWord(std::size_t at);
    void NoteDosBox(std::size_t at, const std::string& program);
    void NoteSettings(std::size_t at);
    std::optional<std::size_t> PastWrapper(const Wrapper& wrapper, std::size_t at);
    bool WrapperSetting(const Wrapper& wrapper, const std::string& word);
    bool TakeOptions(const Wrapper& wrapper, const std::string& word, std::size_t& at);
    bool TakeOption(const Wrapper& wrapper, const std::string& option,
                    const std::optional<std::string>& value, std::size_t at);
    bool SplitString(const std::optional<std::string>& value, std::size_t at);
    std::optional<std::size_t> WrappedCommand(const Wrapper& wrapper, std::size_t at);
    std::string Runnable(const std::string& word);
    void ChangeFolder(const std::optional<std::string>* to);
    void Problem(const std::string& text) {
        if (problem_.empty()) problem_ = text;
    }

    const ShellLine& line_;
    Scope& scope_;
    std::string& problem_;
    std::vector<std::string>& warnings_;
    std::vector<std::optional<std::string>> words_;  // nothing: a word only the run can give
    std::optional<std::string> path_;                // the PATH the command is looked up on
    bool own_path_ = false;                          // ... which it was given itself
    std::vector<EnvironmentSetting> assigned_;       // its own assignments, made
    bool plain_ = false;  // no redirection, and no word that the run or a pattern makes
    bool names_dosbox_ = false;
    std::optional<ProgramStart> dosbox_start_;
};

// The secure path that sudo's configuration (the text of /etc/sudoers) sets, the last one; nothing
// when it sets none.
std::optional<std::string> SecurePath(std::string_view sudoers);

}  // namespace vellmora::platform::restart
