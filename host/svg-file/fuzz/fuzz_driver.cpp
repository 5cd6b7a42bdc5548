// A small stand-in for libFuzzer's driver: mutates sample SVG texts (byte
// flips, inserted and removed runs, cut tails, spliced markup) for the given
// number of seconds and feeds each result to the fuzz target.
//
//   svg_xml_fuzz [seconds] [seed]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  const std::vector<std::string> seeds = {
      "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [ <!ELEMENT a ANY> ]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "viewBox=\"0 0 10 10\"><style>.a{fill:red}</style><g id=\"g\"><path d=\"M0 0 L10 10\"/>"
      "<text x='1'>a &amp; b &#x41;<tspan>c</tspan></text><![CDATA[raw]]><!-- c --></g></svg>\n",
      "<svg:svg><svg:rect width='1' height='2'/></svg:svg>",
      "<svg><style>rect{fill:blue} #x{opacity:50%} .c{font-family:'A', serif}</style><switch><rect systemLanguage='en'/>"
      "<g id='k'><circle r='2' class='c'/></g><rect id='x' style='fill:red;font-weight:bolder'/></switch>"
      "<filter><feOffset dx='1'/><fePointLight x='1'/></filter><text>a<tspan>b</tspan>c</text></svg>",
  };
  const std::string fragments[] = {"<", ">", "</", "/>", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "&", ";",
                                   "&#", "&#x", "'", "\"", "=", "<!DOCTYPE", "[", "]>", "<!ENTITY", "<g>", "</g>",
                                   "<text>", "</text>", "<switch>", "</switch>", " id='a'", " style='fill:red'"};
  std::mt19937 rng(seed);
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::size_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::string s = seeds[pick(seeds.size())];
    const int edits = 1 + static_cast<int>(pick(5));
    for (int e = 0; e < edits; ++e) {
      switch (pick(4)) {
        case 0:
          if (!s.empty()) s[pick(s.size())] = static_cast<char>(pick(256));
          break;
        case 1:
          s.insert(pick(s.size() + 1), fragments[pick(std::size(fragments))]);
          break;
        case 2:
          if (!s.empty()) s.erase(pick(s.size()), 1 + pick(8));
          break;
        default:
          s.resize(pick(s.size() + 1));
          break;
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    ++runs;
  }
  std::printf("%zu runs\n", runs);
  return 0;
}
