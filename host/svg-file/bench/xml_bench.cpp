// The SVG XML reader's and the whole import's throughput beside libxml2's streaming reader on the
// same generated SVG document (about 1 MB of paths, groups, text and
// attributes with references).

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <string>

#include "host/svg-file/import.h"
#include "host/svg-file/xml.h"

namespace {

std::string sample() {
  std::string s = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1000\">\n";
  int i = 0;
  while (s.size() < (1u << 20)) {
    s += "<g id=\"g" + std::to_string(i) + "\" transform=\"translate(" + std::to_string(i % 97) +
         " 3)\" class=\"a b\">\n  <path d=\"M0 0 L10 10 C 1 2 3 4 5 6 Z\" fill=\"#ff0000\" stroke-width=\"2\"/>\n"
         "  <text x=\"1\" y=\"2\">Tom &amp; Jerry &#x2014; " + std::to_string(i) + "</text>\n</g>\n";
    ++i;
  }
  return s + "</svg>\n";
}

void Ours(benchmark::State& state) {
  const std::string text = sample();
  for (auto _ : state) {
    auto events = svg_file::read_xml(text);
    if (!events) state.SkipWithError(events.error().message.c_str());
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The whole import: reading, style resolution and lowering to operations.
void OursImport(benchmark::State& state) {
  const std::string text = sample();
  for (auto _ : state) {
    auto svg = svg_file::import_svg(text);
    if (!svg) state.SkipWithError(svg.error().message.c_str());
    benchmark::DoNotOptimize(svg);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Libxml2(benchmark::State& state) {
  const std::string text = sample();
  for (auto _ : state) {
    xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    std::size_t nodes = 0;
    while (xmlTextReaderRead(reader) == 1) {
      ++nodes;
      if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT)
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) benchmark::DoNotOptimize(xmlTextReaderConstValue(reader));
    }
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(nodes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(OursImport)->Unit(benchmark::kMillisecond);
BENCHMARK(Libxml2)->Unit(benchmark::kMillisecond);

}  // namespace
