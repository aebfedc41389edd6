#pragma once

// Turns frames of the video buffer into the bytes that bring a terminal from the last frame to
// this one: the frame's plan (what moves, what each row writes) written out with SGR changes only,
// glyphs through the CP437 table, the cursor's position and shape last. A pure object, so that
// tests read its output as the terminal would receive it and count its bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/terminal/abilities.h"
#include "platform/terminal/frame_plan.h"

namespace vellmora::platform::terminal {

class Renderer {
  public:
    // In colour, the 16 DOS colours with bit 7 blinking; otherwise the monochrome adapter's
    // attributes (bright, underline, reverse, invisible) in the terminal's own colours.
    explicit Renderer(const TerminalAbilities& abilities)
        : abilities_(abilities), planner_(abilities) {}

    // The bytes for frame on a terminal of term_cols x term_rows cells. The frame keeps the layout
    // it was made for: on a smaller terminal it is cut, on a larger one the rest stays blank.
    // They stay valid until the next call, and begin with lead (modes the terminal is set to before
    // the frame), so that the frame goes out in one write without a copy.
    std::string_view Render(const Frame& frame, std::uint16_t term_cols, std::uint16_t term_rows,
                            std::string_view lead = {});

    // The terminal's contents are unknown (a resize, a return from suspension): the next frame is
    // drawn whole on a cleared screen.
    void Invalidate() {
        planner_.Invalidate();
        cursor_ = CursorState::Unknown;
        shape_ = -1;
    }

  private:
    // The terminal starts with the cursor hidden (the backend hides it when it takes the screen).
    enum class CursorState : std::uint8_t { Hidden, Shown, Unknown };

    void Scroll(const Band& band);
    void Write(const Frame& frame, const Step& step);
    void MoveTo(std::uint16_t col, std::uint16_t row);
    void SetAttr(TextAttr attr);
    void SetAttrFor(Cell cell);
    void Reserve(std::size_t bytes);
    void Put(std::string_view bytes);
    void PutNumber(unsigned n);
    void PutCsi(unsigned count, char final_byte);
    void PlaceCursor(const Frame& frame, std::uint16_t width, std::uint16_t height);

    TerminalAbilities abilities_;
    FramePlanner planner_;
    std::unique_ptr<char[]> out_;  // room for the frame's bytes, which begin at its start
    std::size_t room_ = 0;
    char* put_ = nullptr;       // where the next byte goes
    int attr_ = -1;             // the terminal's current SGR state as an attribute, -1 unknown
    std::uint16_t at_col_ = 0;  // the terminal's cursor, 0 when unknown
    std::uint16_t at_row_ = 0;
    CursorState cursor_ = CursorState::Hidden;
    int shape_ = -1;  // the DECSCUSR shape set last, -1 unknown
};

}  // namespace vellmora::platform::terminal
