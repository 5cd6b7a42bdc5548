#pragma once
// Numbers as the script language's Number-to-String conversion writes them
// (radix 10): "NaN", "0" for both zeros, "Infinity", "-Infinity"; otherwise
// the shortest digits that read back, ties broken to the even last digit, in
// plain form for 1e-6 <= |x| < 1e21 and as "1.5e-7" / "1e+21" outside it.

#include <string>

namespace num {

void push_js_number(std::string& out, double x);
std::string js_number_text(double x);

}  // namespace num
