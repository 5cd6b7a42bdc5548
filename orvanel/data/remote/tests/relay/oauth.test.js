// The remote server over direct HTTP with the official MCP SDK client:
// the whole OAuth flow, MCP calls, refresh with rotation, and the refusals.
//   ORVANEL_MCP_BIN         the program, started as orvanel-mcp --http 127.0.0.1:0
//   ORVANEL_FIXTURE         a sample data directory (copied)
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import crypto from "node:crypto";
import { authorize, connectedClient, makeDataDir, startProgram, submitApproval, textOf, REDIRECT } from "./oauth_client.js";

const ACCESS_CODE = "ORVANEL-E2E2-TEST-CODE";

async function startServer(dataDir) {
  const program = startProgram(
    process.env.ORVANEL_MCP_BIN,
    ["--data-dir", dataDir, "--http", "127.0.0.1:0", "--access-code", ACCESS_CODE],
    {},
    3,
  );
  const err = await program.ready;
  const match = err.match(/orvanel-mcp Streamable HTTP listening on (http:\/\/127\.0\.0\.1:\d+)\n/);
  assert.ok(match, err);
  assert.match(err, new RegExp(`MCP endpoint: ${match[1]}/mcp\\nOAuth Access Code: ${ACCESS_CODE}\\n`));
  return { base: match[1], child: program.child, stderr: program.stderr };
}

test("the SDK client runs the whole OAuth flow over HTTP", { timeout: 60000 }, async () => {
  const dataDir = makeDataDir();
  const { base, child, stderr } = await startServer(dataDir);
  try {
    const { client, provider } = await authorize(`${base}/mcp`, ACCESS_CODE);
    const { tools } = await client.listTools();
    assert.ok(tools.some((t) => t.name === "search_notes"));
    const found = await client.callTool({ name: "search_notes", arguments: { query: "roadmap" } });
    assert.equal(found.isError ?? false, false, textOf(found));
    await client.close();

    // The file keeps digests only.
    const file = fs.readFileSync(path.join(dataDir, "remote_mcp_oauth.json"), "utf8");
    assert.ok(!file.includes(provider.saved.access_token));
    assert.ok(!file.includes(provider.saved.refresh_token));
    assert.equal(fs.statSync(path.join(dataDir, "remote_mcp_oauth.json")).mode & 0o777, 0o600);

    // Refresh with rotation: the old access and refresh tokens stop working.
    const old = provider.saved;
    const refreshed = await fetch(`${base}/oauth/token`, {
      method: "POST",
      headers: { "content-type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams({ grant_type: "refresh_token", refresh_token: old.refresh_token, client_id: provider.info.client_id }),
    });
    assert.equal(refreshed.status, 200);
    const fresh = await refreshed.json();
    const ping = (token) =>
      fetch(`${base}/mcp`, {
        method: "POST",
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json", accept: "application/json, text/event-stream" },
        body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "ping" }),
      });
    assert.equal((await ping(old.access_token)).status, 401);
    assert.equal((await ping(fresh.access_token)).status, 200);
    const reused = await fetch(`${base}/oauth/token`, {
      method: "POST",
      headers: { "content-type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams({ grant_type: "refresh_token", refresh_token: old.refresh_token, client_id: provider.info.client_id }),
    });
    assert.deepEqual(await reused.json(), { error: "invalid_grant", error_description: "Invalid or expired refresh token" });

    provider.saveTokens(fresh);
    const again = await connectedClient(`${base}/mcp`, provider);
    const listed = await again.callTool({ name: "list_meetings", arguments: {} });
    assert.equal(listed.isError ?? false, false);
    await again.close();

    // A wrong PKCE verifier is refused and consumes the code.
    const verifier = crypto.randomBytes(32).toString("base64url");
    const challenge = crypto.createHash("sha256").update(verifier).digest("base64url");
    const authUrl = new URL(`${base}/oauth/authorize`);
    for (const [k, v] of Object.entries({ client_id: provider.info.client_id, redirect_uri: REDIRECT, response_type: "code", code_challenge: challenge, state: "x" }))
      authUrl.searchParams.set(k, v);
    const approved = await submitApproval(authUrl, ACCESS_CODE);
    const code = new URL(approved.headers.get("location")).searchParams.get("code");
    const exchange = (v) =>
      fetch(`${base}/oauth/token`, {
        method: "POST",
        headers: { "content-type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams({ grant_type: "authorization_code", code, code_verifier: v, redirect_uri: REDIRECT, client_id: provider.info.client_id }),
      });
    assert.deepEqual(await (await exchange("not-the-verifier")).json(), { error: "invalid_grant", error_description: "PKCE verification failed" });
    assert.deepEqual(await (await exchange(verifier)).json(), { error: "invalid_grant", error_description: "Invalid or expired authorization code" });

    // Nothing but the start-up lines was written: no token, code or secret.
    assert.equal(stderr().split("\n").length, 4, stderr());
  } finally {
    child.kill("SIGKILL");
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
