// VELLMORA_RESTART checked before anything is written: what the shell reads, the command it names,
// and vellmora-dosbox's own check.

#include "app/restart_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shell_word.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

using testing::ReadFile;
using testing::TempDrive;
using testing::WriteFile;
namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedSetting {
  public:
    ScopedSetting(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, because setenv may change or free the
        // storage that getenv's pointer refers to.
        if (const char* old = std::getenv(name)) old_ = old;
        // Kept apart from old_, since an empty old_ cannot tell a variable that was set to nothing
        // from one that was not set.
        had_ = std::getenv(name) != nullptr;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedSetting() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly while the original setting is
    // still in use.
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

  private:
    // Held as a pointer and used again in the destructor, so the name must outlive the object; the
    // tests pass string literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The script needs both its interpreter line and the execute bits to start as a command in its own
// right.
void WriteProgram(const fs::path& path, const std::string& script) {
    WriteFile(path, "#!/bin/sh\n" + script);
    chmod(path.c_str(), 0755);
}

TEST(FirstCommandWord, IsTheWordTheShellRuns) {
    // A fixed HOME makes the tilde cases independent of the account that runs the tests.
    const ScopedSetting home("HOME", "/home/me");
    const ScopedSetting tools("VELLMORA_TEST_TOOLS", "/opt/dos tools");
    using Kind = CommandWord::Kind;
    // Leading assignments are skipped only when the name is valid and unquoted: "A='x y' B=2 cmd"
    // gives cmd, but 'A=1' and 1A=1 are themselves the command word. Single quotes also keep ~ and
    // $ literal. Substitution covers what is not worked out here, even inside an assignment before
    // a plain word, as in "A=$(date) r.sh". None means that no command word comes first, as in ";
    // r.sh". Both leave word empty.
    struct Case {
        const char* command;
        Kind kind;
        const char* word;
    } cases[] = {
        {"reboot.sh", Kind::Word, "reboot.sh"},
        {"  reboot.sh --fast", Kind::Word, "reboot.sh"},
        {"'/home/me/DOS Tools/r.sh' --fast", Kind::Word, "/home/me/DOS Tools/r.sh"},
        {"/home/me/DOS\\ Tools/r.sh", Kind::Word, "/home/me/DOS Tools/r.sh"},
        {"\"/x/\\\"q\\\"\"", Kind::Word, "/x/\"q\""},
        {"re'boot'.sh;", Kind::Word, "reboot.sh"},
        {"SDL_VIDEODRIVER=dummy vellmora-dosbox", Kind::Word, "vellmora-dosbox"},
        {"A='x y' B=2 cmd", Kind::Word, "cmd"},
        {"'A=1' cmd", Kind::Word, "A=1"},
        {"1A=1 cmd", Kind::Word, "1A=1"},
        {"~/bin/r.sh", Kind::Word, "/home/me/bin/r.sh"},
        {"'~/bin/r.sh'", Kind::Word, "~/bin/r.sh"},
        {"$VELLMORA_TEST_TOOLS/r.sh", Kind::Word, "/opt/dos tools/r.sh"},
        {"\"${VELLMORA_TEST_TOOLS}\"/r.sh", Kind::Word, "/opt/dos tools/r.sh"},
        {"'$VELLMORA_TEST_TOOLS'", Kind::Word, "$VELLMORA_TEST_TOOLS"},
        {"$VELLMORA_TEST_UNSET_NAME/r.sh", Kind::Word, "/r.sh"},
        {"cost$ x", Kind::Word, "cost$"},
        {"$(which r.sh)", Kind::Substitution, ""},
        {"`which r.sh`", Kind::Substitution, ""},
        {"$1", Kind::Substitution, ""},
        {"${X:-r.sh}", Kind::Substitution, ""},
        {"A=$(date) r.sh", Kind::Substitution, ""},
        {"A=1", Kind::None, ""},
        {"   ", Kind::None, ""},
        {"; r.sh", Kind::None, ""},
    };
    for (const Case& c : cases) {
        const CommandWord first = FirstCommandWord(c.command);
        EXPECT_EQ(first.kind, c.kind) << c.command;
        EXPECT_EQ(first.word, c.word) << c.command;
    }
}

class RestartCheck : public ::testing::Test {
  protected:
    RestartCheck() {
        WriteProgram(drive.Path("bin/restart.sh"), "exit 0\n");
        WriteFile(drive.Path("bin/notes.txt"), "not a program\n");
        // Without execute bits the file exists but cannot run, which separates the two reasons for
        // a refusal.
        chmod(drive.Path("bin/notes.txt").c_str(), 0644);
        WriteProgram(drive.Path("bin/myrestart"), "exit 0\n");
    }
    // The empty string means that the command was accepted; otherwise the result is the message.
    // The drive is handed over explicitly and not taken from this process's environment.
    std::string Problem(const std::string& command) {
        return RestartCommandProblem(command, {{.name = "VELLMORA_DRIVE", .value = Root()}});
    }
    std::string Root() const { return drive.root().string(); }
    TempDrive drive;
};

TEST_F(RestartCheck, TheFirstWordMustNameACommandThatCanRun) {
    const std::string bin = drive.Path("bin").string();
    // bin comes first so that the bare name myrestart resolves to the fixture's script; the system
    // directories stay for ordinary commands.
    const ScopedSetting path("PATH", bin + ":/usr/bin:/bin");
    // Existing is not enough: the directory bin is refused with the same words as notes.txt, which
    // lacks execute bits. A substitution is refused even though the shell could run its result,
    // because the name is not known beforehand.
    struct Case {
        std::string command;
        const char* problem;  // empty: accepted
    } cases[] = {
        {bin + "/restart.sh", ""},
        {"'" + bin + "/restart.sh' --fast", ""},
        {"myrestart", ""},
        {"SDL_VIDEODRIVER=dummy myrestart", ""},
        {"exec myrestart", ""},
        {"printf 'restart %s\\n'", ""},
        {"/nonexistent/cmd", "names /nonexistent/cmd, which cannot run: No such file"},
        {bin + "/notes.txt", "which is no file that can be run"},
        {bin, "which is no file that can be run"},
        {"nosuchrestart --now", "names nosuchrestart, which is neither a command on PATH nor a"},
        {"A=1", "names no command"},
        {"$(echo myrestart)", "made by a substitution"},
    };
    for (const Case& c : cases) {
        const std::string problem = Problem(c.command);
        // An accepted command must give exactly the empty string. For a refusal only a
        // characteristic part is compared, so the rest of the message may change.
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "") << c.command;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.command << ": " << problem;
        }
    }
}

// What only the shell's own reading finds, and the form's checks, which come first.
TEST_F(RestartCheck, TheShellMustReadTheWholeLine) {
    // The first words here can all start a command, so the fault lies further along the line. The
    // Syntax error texts are the shell's own, in the wording of dash, while the open quote and the
    // trailing redirection get the program's words because its checks run before the shell's.
    struct Case {
        const char* command;
        const char* problem;
    } cases[] = {
        {"echo (", "no command line that the shell can read: sh: 1: Syntax error:"},
        {"echo `date", "Syntax error: EOF in backquote substitution"},
        {"echo $(date", "Syntax error:"},
        {"if true", "Syntax error:"},
        {"{ echo; }", "Syntax error:"},
        {"echo >", "ends in a redirection"},
        {"echo 'open", "leaves a quote (') open"},
    };
    for (const Case& c : cases) {
        const std::string problem = Problem(c.command);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.command << ": " << problem;
        // rfind with position 0 can match only at the start, so this requires each message to
        // begin with the variable's name.
        EXPECT_EQ(problem.rfind("VELLMORA_RESTART ", 0), 0u) << problem;
    }
}

// A stand-in for vellmora-dosbox that notes how it was run and ends with STAND_IN_STATUS.
class DosBoxCheck : public RestartCheck {
  protected:
    // The script appends one line of arguments|drive for each run, so the file also counts the
    // runs. Its status comes from the environment, so a test that lets it run has to set
    // STAND_IN_STATUS first.
    DosBoxCheck() {
        WriteProgram(drive.Path("bin/vellmora-dosbox"),
                     "printf '%s|%s\\n' \"$*\" \"$VELLMORA_DRIVE\" >> '" +
                         drive.Path("runs").string() +
                         "'\n"
                         "[ \"$STAND_IN_STATUS\" = 0 ] || echo 'vellmora-dosbox: no display' >&2\n"
                         "exit \"$STAND_IN_STATUS\"\n");
    }
    std::string Runs() { return ReadFile(drive.Path("runs")); }
};

// The command in the program's place, in a child that becomes it, with what it was given noted.
class RestartRun : public RestartCheck {
  protected:
    // The exit status of the run of command, kind given, in a process of its own.
    int Run(const std::string& command, const char* kind) {
        // The restart command takes the place of the calling process, so it runs in a child;
        // otherwise it would replace the test program. If the call returns instead, _exit ends the
        // child without running the exit handlers or flushing the buffers it inherited from the
        // test program.
        const pid_t child = fork();
        if (child == 0)
            _exit(RunRestartCommand(command, kind, {{.name = "VELLMORA_DRIVE", .value = Root()}}));
        int status = 0;
        waitpid(child, &status, 0);
        // -1 stands for an end by signal and cannot be mistaken for an exit status, which lies
        // between 0 and 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A command that notes its arguments and the restart's variables, an unset one as "-", and
    // ends with status 3.
    std::string Noting() {
        // ${NAME--} yields "-" only when the variable is unset; one set to nothing prints as
        // nothing, so removing a variable and emptying it look different. The file is overwritten
        // on each run, so it has to be read before the next one. Status 3 shows that the command's
        // own status comes back.
        WriteProgram(
            drive.Path("bin/note"),
            "printf '%s|%s|%s|%s|%s\\n' \"$*\" \"${VELLMORA_RESTART_KIND--}\" "
            "\"${VELLMORA_DRIVE--}\" \"${VELLMORA_IMAGE--}\" \"${VELLMORA_IMAGE_VOLUME--}\" "
            ">'" +
                drive.Path("runs").string() + "'\nexit 3\n");
        return drive.Path("bin/note").string();
    }
    std::string Runs() { return ReadFile(drive.Path("runs")); }
};

// Only the drive's variables reach the command: an image named by this process's own environment
// would start an emulator on the wrong drive.
TEST_F(RestartRun, GivesTheKindAsArgumentAndVariableAndOnlyTheDrivesVariables) {
    // The child inherits these stale values through fork. Runs must show the kind replaced by the
    // one given and both image variables as "-", which means removed and not just blank.
    const ScopedSetting image("VELLMORA_IMAGE", "/elsewhere/old.img");
    const ScopedSetting volume("VELLMORA_IMAGE_VOLUME", "2");
    const ScopedSetting kind("VELLMORA_RESTART_KIND", "stale");
    EXPECT_EQ(Run(Noting(), "warm"), 3);
    EXPECT_EQ(Runs(), "warm|warm|" + Root() + "|-|-\n");
    // In a compound line the kind goes to the last command: note receives cold as its argument,
    // not cd.
    EXPECT_EQ(Run("cd / && " + Noting(), "cold"), 3);
    EXPECT_EQ(Runs(), "cold|cold|" + Root() + "|-|-\n");
}

TEST_F(DosBoxCheck, RunsTheCommandLineWithCheckAndTheDrive) {
    const ScopedSetting status("STAND_IN_STATUS", "0");
    const ScopedSetting path("PATH", drive.Path("bin").string() + ":/usr/bin:/bin");
    // A misleading value in this process; the lines noted below must still show the drive that
    // Problem passed.
    const ScopedSetting other_drive("VELLMORA_DRIVE", "/somewhere/else");
    EXPECT_EQ(Problem("vellmora-dosbox"), "");
    // An assignment in front and a full path do not hide the command: it is still recognised and
    // checked, which adds the second noted line.
    EXPECT_EQ(Problem("STAND_IN_STATUS=0 " + drive.Path("bin/vellmora-dosbox").string()), "");
    EXPECT_EQ(Runs(),
              "--check|" + drive.root().string() + "\n--check|" + drive.root().string() + "\n");
}

TEST_F(DosBoxCheck, AFailedCheckRefusesTheStartAndItsMessagePassesThrough) {
    const ScopedSetting status("STAND_IN_STATUS", "2");
    ::testing::internal::CaptureStderr();
    const std::string problem = Problem(drive.Path("bin/vellmora-dosbox").string());
    // The capture works on the file descriptor, so it also catches what the child process writes.
    // The check's message goes straight to standard error, while the returned problem gives only
    // the status.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vellmora-dosbox: no display\n");
    EXPECT_EQ(problem,
              "VELLMORA_RESTART cannot start DOSBox: vellmora-dosbox --check ended with status 2");
}

TEST_F(DosBoxCheck, OnlyVellmoraDosBoxIsRunToCheck) {
    const ScopedSetting status("STAND_IN_STATUS", "2");
    // On POSIX systems copy_file carries the mode over, so the copy can be executed and is
    // accepted as a command. Only its name differs, and that keeps it from being run with --check.
    fs::copy_file(drive.Path("bin/vellmora-dosbox"), drive.Path("bin/vellmora-dosbox.sh"));
    EXPECT_EQ(Problem(drive.Path("bin/vellmora-dosbox.sh").string()), "");
    // Here the name is only an argument; the first word, echo, decides.
    EXPECT_EQ(Problem("echo vellmora-dosbox"), "");
    // Nothing was noted, so neither command was run. Status 2 would also have turned any check
    // into a refusal above.
    EXPECT_EQ(Runs(), "");
}

}  // namespace
}  // namespace vellmora::app
