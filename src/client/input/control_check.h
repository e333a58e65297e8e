// The check of one input control as pure logic: the widget layer reads the
// control's kind, text or date value and optional flag, and paints the frame
// with the colour returned here.
#pragma once

#include "client/input/date_value.h"

#include <QString>

namespace kantira::input {

struct FrameColour {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const FrameColour&, const FrameColour&) = default;
};

inline constexpr FrameColour kInvalidFrame{255, 21, 21};
inline constexpr FrameColour kValidFrame{128, 255, 0};
inline constexpr FrameColour kNeutralFrame{192, 192, 192};

enum class ControlKind {
    Text,     // combo box, edit, memo: judged by its text
    DateEdit, // date edit in date mode: judged by its date value
    TimeEdit, // date edit in time mode: judged by its time value
    Other,    // anything else: always valid, and its frame is not painted
};

struct ControlState {
    QString name; // component name, recorded as the first invalid control
    ControlKind kind = ControlKind::Text;
    QString text;       // Text
    DateValue value;    // DateEdit: date value; TimeEdit: time of day (null = none)
    bool optional = false;
};

// The first year a date edit accepts; earlier dates are invalid.
inline constexpr int kFirstValidYear = 1901;

// Frame colour of one control. An empty text or a missing date is neutral
// when optional and invalid otherwise; a text of blanks counts as filled. A
// date before 1901, or after `today`'s day when `allowFuture` is false, is
// invalid; today itself passes.
FrameColour ControlCheckColour(const ControlState& control, bool allowFuture, DateValue today);

} // namespace kantira::input
