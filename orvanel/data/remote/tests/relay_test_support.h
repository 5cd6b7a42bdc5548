#pragma once
// Test relays in C++: a one-connection loopback server driven by a lambda,
// and a throw-away certificate authority with a server certificate for
// 127.0.0.1, made fresh for each run.

#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace orvanel::remote::testing {

// A listening socket on a loopback port the system chooses.
inline int loopback_listener(int& port, int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, backlog);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// An unmasked frame as a relay sends it (payloads up to 65535 bytes).
inline std::string server_frame(std::uint8_t first, std::string_view payload) {
  std::string out;
  out += static_cast<char>(first);
  if (payload.size() <= 125) {
    out += static_cast<char>(payload.size());
  } else {
    out += static_cast<char>(126);
    out += static_cast<char>(payload.size() >> 8);
    out += static_cast<char>(payload.size() & 0xFF);
  }
  out += payload;
  return out;
}

// The head of a text frame that announces one byte more than a message may
// hold.
inline std::string oversized_frame_head(std::uint64_t limit) {
  std::string head = "\x81\x7f";
  for (int shift = 56; shift >= 0; shift -= 8)
    head += static_cast<char>(((limit + 1) >> shift) & 0xFF);
  return head;
}

class OneShotServer {
 public:
  explicit OneShotServer(std::function<void(int fd)> serve) {
    listener_ = loopback_listener(port_, 4);
    thread_ = std::thread([this, serve = std::move(serve)] {
      timeval tv{5, 0};
      ::setsockopt(listener_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      serve(fd);
      ::close(fd);
    });
  }
  // Waits for the one connection to be served (the accept gives up after
  // five seconds when none comes).
  ~OneShotServer() {
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

inline std::string recv_until(int fd, std::string_view marker) {
  std::string out;
  char c;
  while (out.find(marker) == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
    out += c;
  return out;
}

inline void send_bytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t r = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (r <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(r));
  }
}

// A CA and a server certificate (IP 127.0.0.1 only) signed by it.
struct TestPki {
  EVP_PKEY* ca_key = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* server_key = nullptr;
  X509* server = nullptr;

  TestPki() {
    ca_key = EVP_EC_gen("P-256");
    server_key = EVP_EC_gen("P-256");
    ca = make_cert(ca_key, ca_key, nullptr, "Orvanel Test CA", true, nullptr);
    server = make_cert(server_key, ca_key, ca, "127.0.0.1", false, "IP:127.0.0.1");
  }
  ~TestPki() {
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);
  }
  std::string ca_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, ca);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return out;
  }
  SSL_CTX* server_context() const {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, server);
    SSL_CTX_use_PrivateKey(ctx, server_key);
    return ctx;
  }

 private:
  static X509* make_cert(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* cn, bool is_ca,
                         const char* san) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                               -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    };
    add(NID_basic_constraints, is_ca ? "critical,CA:TRUE" : "CA:FALSE");
    if (is_ca) add(NID_key_usage, "critical,keyCertSign,cRLSign");
    if (san) add(NID_subject_alt_name, san);
    X509_sign(cert, signer, EVP_sha256());
    return cert;
  }
};

}  // namespace orvanel::remote::testing
