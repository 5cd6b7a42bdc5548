#include "vorn/net/multipart.h"

#include <gtest/gtest.h>

#include "vorn/net/fetch.h"

namespace vorn::net {
namespace {

TEST(Multipart, EncodesFieldsAndFiles) {
  auto empty = encode_multipart({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->boundary.size(), 42u);
  EXPECT_TRUE(empty->boundary.starts_with("----vorn2-"));
  EXPECT_EQ(empty->body, "--" + empty->boundary + "--\r\n");
  EXPECT_EQ(empty->body.size(), 48u);
  EXPECT_NE(encode_multipart({})->boundary, empty->boundary);

  const std::string b = "B";
  auto text = encode_multipart_with({{"a", FormText{"b"}}}, b);
  EXPECT_EQ(text->body, "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nb\r\n--B--\r\n");
  auto escaped = encode_multipart_with({{"q\"\r\nx\ny", FormText{"l1\nl2\rl3"}}}, b);
  EXPECT_EQ(escaped->body,
            "--B\r\nContent-Disposition: form-data; name=\"q%22%0D%0Ax%0D%0Ay\"\r\n\r\nl1\r\nl2\r\nl3\r\n--B--\r\n");
  auto file = encode_multipart_with({{"f", FormFile{"raw\nbytes", "a\nb.txt", ""}}}, b);
  EXPECT_EQ(file->body,
            "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a%0Ab.txt\"\r\nContent-Type: "
            "application/octet-stream\r\n\r\nraw\nbytes\r\n--B--\r\n");
  EXPECT_EQ(encode_multipart({{"f", FormFile{"x", "n", "text/plain\n"}}}).error(), "invalid multipart file content type");
  EXPECT_EQ(encode_multipart_with({}, "bad boundary ").error(), "invalid multipart boundary");
  EXPECT_EQ(encode_multipart_with({}, std::string(71, 'a')).error(), "invalid multipart boundary");
}

TEST(Multipart, PrepareRequestTurnsFormsIntoBodies) {
  FetchRequest r = new_request("http://h/");
  r.form_data = std::vector<FormEntry>{{"a", FormText{"b"}}};
  auto prepared = prepare_request(r);
  ASSERT_TRUE(prepared);
  EXPECT_FALSE(prepared->form_data);
  auto type = prepared->headers.lookup("content-type");
  ASSERT_TRUE(type);
  EXPECT_TRUE(type->starts_with("multipart/form-data; boundary=\"----vorn2-"));
  EXPECT_NE(prepared->body->find("name=\"a\""), std::string::npos);
  r.headers.set("Content-Type", "multipart/form-data; boundary=mine");
  EXPECT_EQ(prepare_request(r)->headers.lookup("content-type"), "multipart/form-data; boundary=mine");
  r.body = "bytes";
  EXPECT_EQ(prepare_request(r).error().text(), "invalid argument: request has both byte and FormData bodies");
  FetchRequest bad = new_request("http://h/");
  bad.form_data = std::vector<FormEntry>{{"f", FormFile{"x", "n", "a\nb"}}};
  EXPECT_EQ(prepare_request(bad).error().text(), "TypeError: invalid multipart file content type");
}

}  // namespace
}  // namespace vorn::net
