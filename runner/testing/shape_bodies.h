#pragma once
// The binding body of the longest recognised shape (a text chosen by two
// fields of item 0), shared by the recognition tests and the tests that
// compare the engines.

namespace runner::testing {

inline constexpr const char* kTextChoice4Body = R"(LoadItem 0
Field 0
BindLocal
LoadItem 0
Field 1
BindLocal
LoadLocal 0
JumpIfFalse @f
LoadLocal 1
JumpIfFalse @tf
Str "tt"
Jump @t_end
tf:
Str "tf"
t_end:
Jump @end
f:
LoadLocal 1
JumpIfFalse @ff
Str "ft"
Jump @end
ff:
Str "ff"
end:
DropLocal
DropLocal
Return)";

}  // namespace runner::testing
