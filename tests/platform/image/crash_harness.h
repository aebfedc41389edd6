#pragma once

// Ends a run of the image drive at its k-th step into an image or its undo journal (a write, a
// length set, a flush, the journal made or removed), as a real death ends it: in a child process,
// by _exit, so that no destructor and no cleanup runs. A power loss is harsher: before the child
// ends, what was not yet flushed is taken back, all of it or a part, and a journal's creation or
// removal whose folder was not flushed is lost with it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vellmora::testing {

// Which of the writes since the last flush of their file a power loss keeps.
struct PowerLoss {
    enum class Kind : std::uint8_t {
        KeepAll,  // a kill: nothing is lost
        LoseAll,
        LoseOne,   // all but the write numbered `which` (from 0) are kept
        TornLast,  // all kept, the last one only half a sector of it
        Sample,    // each kept or lost by a generator seeded with `which`
    };
    Kind kind = Kind::KeepAll;
    std::size_t which = 0;

    std::string Name() const;
};

enum class CutRun : std::uint8_t {
    Finished,  // the run made fewer than k steps and ended by itself, with status 0
    Cut,       // ended at step k
    Failed,    // ended by itself with another status
};

// Runs body in a child process that ends before its k-th step (from 1) with loss applied;
// unflushed tells how many writes were unflushed at that moment (0 when it finished).
CutRun RunCut(int k, const PowerLoss& loss, const std::function<bool()>& body,
              std::size_t* unflushed = nullptr);

// The losses worth trying when n writes are unflushed: none, all, each one alone, the last torn,
// and a few fixed-seed samples of the rest.
std::vector<PowerLoss> LossesFor(std::size_t n);

// Cuts body at every one of its steps, as a kill and as each loss worth trying there: restore puts
// the files back as they were before body, then body runs cut, then check judges what the next
// start finds (under a trace naming the step and the loss). Returns the number of cuts made.
int CutAtEveryStep(const std::function<void()>& restore, const std::function<bool()>& body,
                   const std::function<void()>& check);

}  // namespace vellmora::testing
