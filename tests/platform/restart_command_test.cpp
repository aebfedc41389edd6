// VELLMORA_RESTART checked before anything is written, against what will run: each simple command,
// the command behind its wrappers, looked up on the PATH it runs with; vellmora-dosbox's own
// check; and the run in the program's place with the restart's environment.

#include "platform/restart_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_check.h"
#include "platform/host_process.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform {
namespace {

using testing::ReadFile;
using testing::TempDrive;
using testing::WriteFile;
namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedSetting {
  public:
    ScopedSetting(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedSetting() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

void WriteProgram(const fs::path& path, const std::string& script) {
    WriteFile(path, "#!/bin/sh\n" + script);
    chmod(path.c_str(), 0755);
}

class RestartSetting : public ::testing::Test {
  protected:
    RestartSetting() {
        WriteProgram(drive.Path("bin/restart.sh"), "exit 0\n");
        WriteFile(drive.Path("bin/notes.txt"), "not a program\n");
        chmod(drive.Path("bin/notes.txt").c_str(), 0644);
        WriteProgram(drive.Path("bin/myrestart"), "exit 0\n");
        WriteProgram(drive.Path("home/dos/go.sh"), "exit 0\n");
        WriteProgram(drive.Path("other/only-here"), "exit 0\n");
    }

  public:
    RestartCheck Check(const std::string& command) {
        return CheckRestartCommand(command, {{.name = "VELLMORA_DRIVE", .value = Root()}});
    }
    std::string Problem(const std::string& command) { return Check(command).problem; }
    std::string Root() const { return drive.root().string(); }
    TempDrive drive;
};

struct Verdict {
    std::string command;
    std::string problem;  // a part of it; empty: accepted
};

void ExpectVerdicts(RestartSetting& check, const std::vector<Verdict>& verdicts) {
    for (const Verdict& v : verdicts) {
        const std::string problem = check.Problem(v.command);
        if (v.problem.empty()) {
            EXPECT_EQ(problem, "") << v.command;
        } else {
            EXPECT_NE(problem.find(v.problem), std::string::npos) << v.command << ": " << problem;
            EXPECT_EQ(problem.rfind("VELLMORA_RESTART ", 0), 0u) << problem;
        }
    }
}

// The value takes "warm" or "cold" behind it; one that would lose it, run it as a command of its
// own or take it for a file name, or that the shell cannot read, is refused with the reason.
TEST_F(RestartSetting, TheValueMustTakeTheArgumentAndBeReadable) {
    const ScopedSetting path("PATH", "/usr/bin:/bin");
    ExpectVerdicts(
        *this,
        {
            {"printf 'restart %s|%s\\n' ok", ""},
            {"echo ';' \\; a#b '# not a comment'", ""},
            {"echo > /dev/null", ""},
            {"true # a note\necho", ""},
            {"echo;",
             "ends in \";\", which would run the argument \"warm\" or \"cold\" as a command"},
            {"echo ; ", "ends in \";\""},
            {"echo &", "ends in \"&\""},
            {"echo &&", "ends in \"&&\""},
            {"echo |", "ends in \"|\""},
            {"echo\n", "ends in a line end"},
            {"echo # the restart", "ends in a comment (#), which would hide the argument"},
            {"#echo", "ends in a comment (#)"},
            {"echo \\", "ends in \"\\\", which would join the argument"},
            {"echo >", "ends in a redirection (\">\"), which would take the argument"},
            {"echo 2> ", "ends in a redirection (\">\")"},
            {"echo >&", "ends in a redirection (\">&\")"},
            {"echo >|", "ends in a redirection (\">|\")"},
            {"echo <", "ends in a redirection (\"<\")"},
            {"cat <<E\nx\nE", "ends in a here-document"},
            {"   ", "holds only blanks"},
            {"echo 'open", "leaves a quote (') open"},
            {"echo \"open", "leaves a quote (\") open"},
            {"echo `date", "leaves a substitution (`) open"},
            {"echo $(date", "leaves a substitution"},
            {"if true", "leaves an \"if\" open"},
            {"echo (", "is no command line that the shell can read: \"(\""},
            {"; echo", "is no command line that the shell can read: \";\""},
            {"A=1", "names no command"},
            {"echo; A=1", "ends in a command without a name"},
        });
}

// Each row is a value that the shell would run, or one that would end in 127 after the files
// were installed: a name with "missing" in it is one that nothing can run.
TEST_F(RestartSetting, ChecksWhatWillRun) {
    const std::string bin = drive.Path("bin").string(), other = drive.Path("other").string();
    const ScopedSetting path("PATH", bin + ":/usr/bin:/bin");
    const ScopedSetting home("HOME", drive.Path("home").string());
    const ScopedSetting other_drive("VELLMORA_DRIVE", "/elsewhere");
    const ScopedSetting image("VELLMORA_IMAGE", Root());
    const std::string root_home = host::HomeFolder("root").value_or("~root");
    ExpectVerdicts(
        *this,
        {
            // What the first word names.
            {bin + "/restart.sh", ""},
            {"'" + bin + "/restart.sh' --fast", ""},
            {"myrestart", ""},
            {"SDL_VIDEODRIVER=dummy myrestart", ""},
            {"true", ""},
            {"/missing/cmd", "names /missing/cmd, which cannot run: No such file"},
            {bin + "/notes.txt", "which is no file that can be run"},
            {bin, "which is no file that can be run"},
            {"missing-cmd --now", "names missing-cmd, which is neither a command on PATH nor a"},
            {"$(echo myrestart)", "made by a substitution"},
            {"~/dos/go.sh", ""},
            {"~root/missing-go", "names " + root_home + "/missing-go, which cannot run"},
            // Every simple command, not only the first.
            {"/bin/true; missing-cmd", "names missing-cmd, which is neither"},
            {"/bin/true\nmissing-cmd", "names missing-cmd"},
            {"myrestart && missing-cmd || true", "names missing-cmd"},
            {"myrestart | missing-cmd", "names missing-cmd"},
            // The command behind the wrappers, their own options skipped.
            {"env FOO=1 missing-cmd", "names missing-cmd"},
            {"nohup missing-cmd", "names missing-cmd"},
            {"command missing-cmd", "names missing-cmd"},
            {"exec missing-cmd", "names missing-cmd"},
            {"env -u NAME FOO=1 myrestart", ""},
            {"env -i myrestart",
             "names myrestart, which is neither a command on the PATH it is given (/bin:/usr/bin)"},
            {"env -i -u NAME /bin/true", ""},
            {"env -i PATH=" + bin + " myrestart", ""},
            {"nice -n 5 myrestart", ""},
            {"nice -n5 missing-cmd", "names missing-cmd"},
            {"timeout -s KILL 5 myrestart", ""},
            {"timeout --signal=KILL 5 missing-cmd", "names missing-cmd"},
            {"nohup nice timeout 5 missing-cmd", "names missing-cmd"},
            {"exec env -- myrestart", ""},
            {"command -v missing-cmd", ""},
            {"env -S 'myrestart x'", ""},
            {"env -S'missing-cmd x' -i", "names missing-cmd"},
            {"env --split-string='nice missing-cmd'", "names missing-cmd"},
            {"env -S 'myrestart \"x\"'", "env -S with a string whose command cannot be checked"},
            // The PATH that the command runs with.
            {"PATH=/missing ls",
             "names ls, which is neither a command on the PATH it is given (/missing)"},
            {"PATH=" + other + " only-here", ""},
            {"PATH=" + other + "; only-here", ""},
            {"only-here", "names only-here"},
            {"(PATH=" + other + "); only-here", "names only-here"},
            // Compound commands and functions run, and what is in them is checked.
            {"(cd ~/dos && ./go.sh)", ""},
            {"(cd ~/dos && myrestart)", ""},
            {"(cd ~ && ./go.sh)", "names ./go.sh, which cannot run"},
            {"cd -P ~/dos && ./go.sh", ""},
            {"{ myrestart; }", ""},
            {"{ missing-cmd; }", "names missing-cmd"},
            {"f() { myrestart \"$@\"; }; f", ""},
            {"if true; then myrestart; fi", ""},
            {"for i in 1; do missing-cmd; done", "names missing-cmd"},
            // What only the run can decide.
            {"alias x=/bin/true; x", "runs x, an alias that it makes itself"},
            {"X=/bin; $X/true", ""},
            // The restart's own variables as the restart has them, not as this process has them.
            {"$VELLMORA_DRIVE/bin/restart.sh", ""},
            {"\"${VELLMORA_IMAGE}\"/bin/restart.sh", "names /bin/restart.sh, which cannot run"},
            {"\"$(echo myrestart)\"", "made by a substitution"},
        });
}

// sudo looks its command up on its own secure path, which its configuration (for root alone, as
// a rule) sets.
TEST(SudoPath, IsTheLastSecurePathTheConfigurationSets) {
    const struct {
        const char* sudoers;
        const char* path;  // nullptr: none set
    } cases[] = {
        {"Defaults\tsecure_path=\"/usr/sbin:/usr/bin\"\n", "/usr/sbin:/usr/bin"},
        {"Defaults env_reset\nDefaults secure_path=/a:/b, mail_badpass\n"
         "Defaults secure_path=\"/c\"\n",
         "/c"},
        {"# Defaults secure_path=/commented\nroot ALL=(ALL:ALL) ALL\n", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> path = restart::SecurePath(c.sudoers);
        EXPECT_EQ(path.has_value(), c.path != nullptr) << c.sudoers;
        if (path && c.path) {
            EXPECT_EQ(*path, c.path) << c.sudoers;
        }
    }
}

TEST_F(RestartSetting, SudosCommandIsCheckedWhereSudoLooksOrAcceptedWithAWarning) {
    WriteProgram(drive.Path("bin/sudo"), "exit 0\n");
    const ScopedSetting path("PATH", drive.Path("bin").string() + ":/usr/bin:/bin");
    // Where sudo itself is missing, that is all there is to say.
    const RestartCheck no_sudo = Check("PATH=/missing sudo missing-cmd");
    EXPECT_NE(no_sudo.problem.find("names sudo, which is neither"), std::string::npos);
    EXPECT_EQ(no_sudo.warnings.size(), 0u);
    const RestartCheck check = Check("sudo -u dos -E missing-cmd");
    if (std::ifstream("/etc/sudoers")) {
        EXPECT_NE(check.problem.find("names missing-cmd"), std::string::npos) << check.problem;
    } else {
        EXPECT_EQ(check.problem, "");
        ASSERT_EQ(check.warnings.size(), 1u);
        EXPECT_EQ(check.warnings[0],
                  "VELLMORA_RESTART runs missing-cmd through sudo, which looks it up on its own "
                  "secure path, and /etc/sudoers, which sets it, cannot be read: the command is "
                  "not checked");
    }
}

// A stand-in for vellmora-dosbox that notes how it was run and ends with STAND_IN_STATUS.
class DosBoxCheck : public RestartSetting {
  protected:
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
class RestartRun : public RestartSetting {
  protected:
    // The exit status of the run of command, kind given, in a process of its own.
    // The drive's variables are a folder's, unless others are given.
    int Run(const std::string& command, const char* kind,
            std::vector<EnvironmentSetting> variables = {}) {
        if (variables.empty()) variables = {{.name = "VELLMORA_DRIVE", .value = Root()}};
        const pid_t child = fork();
        if (child == 0) _exit(RunRestartCommand(command, kind, variables));
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A command that notes its arguments and the restart's variables, an unset one as "-", and
    // ends with status 3.
    std::string Noting() {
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
    const ScopedSetting image("VELLMORA_IMAGE", "/elsewhere/old.img");
    const ScopedSetting volume("VELLMORA_IMAGE_VOLUME", "2");
    const ScopedSetting kind("VELLMORA_RESTART_KIND", "stale");
    EXPECT_EQ(Run(Noting(), "warm"), 3);
    EXPECT_EQ(Runs(), "warm|warm|" + Root() + "|-|-\n");
    EXPECT_EQ(Run("cd / && " + Noting(), "cold"), 3);
    EXPECT_EQ(Runs(), "cold|cold|" + Root() + "|-|-\n");
}

// On an image, the image and its volume, and no folder, whatever this process was started with.
TEST_F(RestartRun, OnAnImageGivesTheImageAndItsVolumeAndNoFolder) {
    const ScopedSetting folder("VELLMORA_DRIVE", "/elsewhere/dos.img");
    EXPECT_EQ(Run(Noting(), "warm",
                  {{.name = "VELLMORA_IMAGE", .value = "/cards/dos.img"},
                   {.name = "VELLMORA_IMAGE_VOLUME", .value = "@@32256"}}),
              3);
    EXPECT_EQ(Runs(), "warm|warm|-|/cards/dos.img|@@32256\n");
}

// A compound command cannot take an argument behind it; it has the kind as "$1" all the same.
TEST_F(RestartRun, ACompoundValueLearnsTheKindAsVariableAndAsFirstParameter) {
    EXPECT_EQ(Run("{ " + Noting() + "; }", "warm"), 3);
    EXPECT_EQ(Runs(), "|warm|" + Root() + "|-|-\n");
    EXPECT_EQ(Run("(cd / && " + Noting() + " \"$1\")", "cold"), 3);
    EXPECT_EQ(Runs(), "cold|cold|" + Root() + "|-|-\n");
}

// Named alone it is started without the shell in between, and gets what the shell would give it;
// behind a redirection, a wrapper or another command the shell runs the whole value.
TEST_F(DosBoxCheck, RunsTheCommandLineWithCheckAndTheDrive) {
    const ScopedSetting status("STAND_IN_STATUS", "0");
    const ScopedSetting path("PATH", drive.Path("bin").string() + ":/usr/bin:/bin");
    const ScopedSetting other_drive("VELLMORA_DRIVE", "/somewhere/else");
    const ScopedSetting home("HOME", "/home/dos");
    const std::string root = drive.root().string();
    const struct {
        std::string value;
        std::string run;  // what the stand-in noted: its arguments, then VELLMORA_DRIVE
    } cases[] = {
        {"vellmora-dosbox", "--check|" + root},
        {"STAND_IN_STATUS=0 " + drive.Path("bin/vellmora-dosbox").string(), "--check|" + root},
        {"VELLMORA_DRIVE=~/c vellmora-dosbox 'a  b' ~ $HOME/x",
         "a  b /home/dos /home/dos/x --check|/home/dos/c"},
        {"vellmora-dosbox x* 2>/dev/null", "x* --check|" + root},
        {"env vellmora-dosbox", "--check|" + root},
        {"true && vellmora-dosbox", "--check|" + root},
        {"(vellmora-dosbox \"$1\")", "--check|" + root},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(drive.Path("runs"));
        EXPECT_EQ(Problem(c.value), "") << c.value;
        EXPECT_EQ(Runs(), c.run + "\n") << c.value;
    }
}

TEST_F(DosBoxCheck, AFailedCheckRefusesTheStartAndItsMessagePassesThrough) {
    const ScopedSetting status("STAND_IN_STATUS", "2");
    ::testing::internal::CaptureStderr();
    const std::string problem = Problem(drive.Path("bin/vellmora-dosbox").string());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vellmora-dosbox: no display\n");
    EXPECT_EQ(problem,
              "VELLMORA_RESTART cannot start DOSBox: vellmora-dosbox --check ended with status 2");
}

TEST_F(DosBoxCheck, OnlyVellmoraDosBoxIsRunToCheck) {
    const ScopedSetting status("STAND_IN_STATUS", "2");
    fs::copy_file(drive.Path("bin/vellmora-dosbox"), drive.Path("bin/vellmora-dosbox.sh"));
    EXPECT_EQ(Problem(drive.Path("bin/vellmora-dosbox.sh").string()), "");
    EXPECT_EQ(Problem("echo vellmora-dosbox"), "");
    EXPECT_EQ(Runs(), "");
}

}  // namespace
}  // namespace vellmora::platform
