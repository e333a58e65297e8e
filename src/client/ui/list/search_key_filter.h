// Which keys the list's search box accepts once it holds text.
#pragma once

#include <QChar>

#include <optional>

namespace kantira::ui {

// The key in upper case when it may enter the search box: Backspace, Enter,
// space, "+", "-", a digit, "Ё" or a capital letter "А".."Я". nullopt drops it.
std::optional<QChar> SearchKeyFilter(QChar key);

} // namespace kantira::ui
