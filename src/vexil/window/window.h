#pragma once
// The input values that travel from a native window into the editor's
// element tree with every mouse and key event: which buttons and modifiers
// are held, which button was clicked or released, and which key. The window
// translates its system messages into these; the editor root forwards them
// into the tree.

#include <cstdint>

namespace vexil::window {

// Buttons and modifier keys held during a mouse event; passed by value.
struct MouseState {
    bool leftButtonDown = false;
    bool rightButtonDown = false;
    bool middleButtonDown = false;
    bool x1ButtonDown = false;  // first extra button
    bool x2ButtonDown = false;  // second extra button
    bool ctrlPressed = false;
    bool shiftPressed = false;
    bool altPressed = false;
};

// The button of a click or release.
enum class MouseButton : int32_t {
    left = 0,
    right = 1,
    middle = 2,
    x1 = 3,
    x2 = 4,
};

// The keys the toolkit knows; the digits are those of the numeric keypad.
enum class Key : int32_t {
    space = 0,
    upArrow = 1,
    downArrow = 2,
    leftArrow = 3,
    rightArrow = 4,
    digit0 = 5,
    digit1 = 6,
    digit2 = 7,
    digit3 = 8,
    digit4 = 9,
    digit5 = 10,
    digit6 = 11,
    digit7 = 12,
    digit8 = 13,
    digit9 = 14,
    enter = 15,
    escape = 16,
    unsupported = 17,  // every other key
};

}  // namespace vexil::window
