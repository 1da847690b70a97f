// The state-module entries that the CD release "Basic Edition CD1 2008
// Release 1" installs: 47 entries of module name, TAB, "CD" and ";", in
// ascending order of module name, with nothing between or after them.
#pragma once

#include <cstddef>

namespace kestrum {

inline constexpr char kCdModuleList[] =
    "walivnl\tCD;warivnl\tCD;wazivnl\tCD;wcaivnl\tCD;"
    "wcoivnl\tCD;wctivnl\tCD;wdcivnl\tCD;wdeivnl\tCD;"
    "wflivnl\tCD;wgaivnl\tCD;whiivnl\tCD;wiaivnl\tCD;"
    "widivnl\tCD;wilivnl\tCD;winivnl\tCD;wksivnl\tCD;"
    "wkyivnl\tCD;wlaivnl\tCD;wmaivnl\tCD;wmdivnl\tCD;"
    "wmeivnl\tCD;wmiivnl\tCD;wmiovnl\tCD;wmnivnl\tCD;"
    "wmnovnl\tCD;wmoivnl\tCD;wmsivnl\tCD;wmtivnl\tCD;"
    "wncivnl\tCD;wndivnl\tCD;wneivnl\tCD;wnhivnl\tCD;"
    "wnjivnl\tCD;wnmivnl\tCD;wnyivnl\tCD;wohivnl\tCD;"
    "wokivnl\tCD;worivnl\tCD;wpaivnl\tCD;wriivnl\tCD;"
    "wscivnl\tCD;wtnivnl\tCD;wutivnl\tCD;wvaivnl\tCD;"
    "wvtivnl\tCD;wwiivnl\tCD;wwvivnl\tCD;";

inline constexpr std::size_t kCdModuleListLength = sizeof(kCdModuleList) - 1;
static_assert(kCdModuleListLength == 517, "47 entries of 11 characters");

}  // namespace kestrum
