# Writes the build manifest of the embedded plan: one JSON object whose
# "embedded" member names the plan image's length in bytes and its SHA-256.
# Run at build time: cmake -DIMAGE=<orvanel.plan> -DOUT=<compat.json> -P compat_manifest.cmake
if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "no plan image at ${IMAGE}")
endif()
file(SIZE "${IMAGE}" plan_bytes)
file(SHA256 "${IMAGE}" plan_sha256)
set(text "{\"embedded\":{\"plan\":{\"bytes\":${plan_bytes},\"sha256\":\"${plan_sha256}\"}}}\n")
file(WRITE "${OUT}" "${text}")
