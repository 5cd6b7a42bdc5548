#include "runner/text_checks/url_parts.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(UrlParts, Splitting) {
  auto p = split_url("HTTP://IdP:80/a?b#c");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scheme, "http");
  EXPECT_EQ(p->authority, "IdP:80");
  EXPECT_EQ(p->path, "/a");
  EXPECT_EQ(p->query, "b");
  EXPECT_EQ(p->fragment, "c");
  EXPECT_EQ(url_origin(*p), "http://idp");

  auto cb = split_url("myapp:/cb");
  ASSERT_TRUE(cb);
  EXPECT_FALSE(cb->authority);
  EXPECT_EQ(cb->path, "/cb");
  EXPECT_EQ(split_url("myapp:/")->path, "/");
  for (auto bad : {"myapp:", "mailto:someone", "http://", "http:///x", "1http://x", "http://a b/",
                   "http://a/\tb", "http://a/\nb", "http://a/\xc2\xa0"})
    EXPECT_FALSE(split_url(bad)) << bad;

  EXPECT_EQ(split_url("http://x/p?")->query, "");
  EXPECT_FALSE(split_url("http://x/p")->query);
  auto frag = split_url("http://x/p#?q");
  EXPECT_EQ(frag->fragment, "?q");
  EXPECT_FALSE(frag->query);
}

TEST(UrlParts, Origins) {
  struct Case {
    const char* url;
    const char* origin;
  };
  const Case cases[] = {
      {"https://u:p@Host:0443/x", "https://host"},
      {"http://[::1]:81/x", "http://[::1]:81"},
      {"http://[::1]/x", "http://[::1]"},
      {"http://host:/", "http://host"},
      {"ws://h:+80", "ws://h"},
      {"ftp://h:21", "ftp://h:21"},
      {"http://host:65536/", "http://host:65536"},
      {"http://host:-1/", "http://host:-1"},
      {"ws://h:+", "ws://h:+"},
  };
  for (const auto& c : cases) {
    auto p = split_url(c.url);
    ASSERT_TRUE(p) << c.url;
    EXPECT_EQ(url_origin(*p), c.origin) << c.url;
  }
  EXPECT_FALSE(url_origin(*split_url("myapp:/cb")));
}

TEST(UrlParts, FormDecodingAndLooseCharacters) {
  EXPECT_EQ(form_decode("a+b%41%4"), "a bA%4");
  EXPECT_EQ(form_decode("%zz"), "%zz");
  EXPECT_EQ(form_decode("%C3"), "\xEF\xBF\xBD");
  EXPECT_EQ(form_decode("%c3%a9"), "\xC3\xA9");
  EXPECT_TRUE(has_loose_http_chars("  HTTPS://x\\y"));
  EXPECT_FALSE(has_loose_http_chars("myapp:/a\\b"));
  EXPECT_FALSE(has_loose_http_chars("https://x/y"));
  EXPECT_TRUE(has_loose_http_chars("http://x/\ty"));
}

}  // namespace
}  // namespace runner
