#pragma once
// SVG path data: one parser for every reader of paths. It gives the commands
// as written (made absolute, f64, for interpolation and writing back) and the
// flattened drawing segments (move, line, cubic, close in f32).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace motion {

struct PathSegment {
  enum Kind : std::uint32_t { MoveTo = 0, LineTo = 1, CubicTo = 2, Close = 3 };
  std::uint32_t kind = MoveTo;
  std::array<float, 6> v{};
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

struct PathCommand {
  std::array<double, 7> args{};
  char letter = 'M';  // upper case: A, C, H, L, M, Q, S, T, V or Z
  friend bool operator==(const PathCommand&, const PathCommand&) = default;
};

struct ParsedPath {
  std::vector<PathSegment> segments;
  std::vector<std::size_t> command_ends;
  bool complete = false;
  std::vector<PathCommand> commands;
};

ParsedPath parse_path_data(std::string_view text);
// Numbers as path data writes them (white space or one comma between),
// up to the first that does not read.
std::vector<float> read_path_numbers(std::string_view text);
std::optional<std::vector<PathSegment>> path_if_complete(std::string_view text);
std::vector<PathCommand> lerp_path_commands(const std::vector<PathCommand>& from, const std::vector<PathCommand>& to,
                                            double t);
std::string write_path_commands(const std::vector<PathCommand>& commands);

}  // namespace motion
