// The official MCP SDK client with an OAuth client provider, driven through
// the whole flow: protected-resource discovery, authorization-server
// metadata, dynamic registration, the approval page with the access code,
// PKCE S256 and the token exchange.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawn } from "node:child_process";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { UnauthorizedError } from "@modelcontextprotocol/sdk/client/auth.js";

export const REDIRECT = "http://localhost:7781/callback";

export class TestProvider {
  constructor() {
    this.info = undefined;
    this.saved = undefined;
    this.verifier = undefined;
    this.authorizationUrl = undefined;
  }
  get redirectUrl() {
    return REDIRECT;
  }
  get clientMetadata() {
    return {
      client_name: "SDK end-to-end",
      redirect_uris: [REDIRECT],
      grant_types: ["authorization_code", "refresh_token"],
      response_types: ["code"],
      token_endpoint_auth_method: "none",
    };
  }
  clientInformation() {
    return this.info;
  }
  saveClientInformation(info) {
    this.info = info;
  }
  tokens() {
    return this.saved;
  }
  saveTokens(tokens) {
    this.saved = tokens;
  }
  redirectToAuthorization(url) {
    this.authorizationUrl = url;
  }
  saveCodeVerifier(verifier) {
    this.verifier = verifier;
  }
  codeVerifier() {
    return this.verifier;
  }
}

// Posts the approval form the page would post; returns the response.
export async function submitApproval(authorizationUrl, accessCode, decision = "approve") {
  const form = new URLSearchParams(authorizationUrl.searchParams);
  form.set("access_code", accessCode);
  form.set("decision", decision);
  return fetch(new URL("/oauth/authorize", authorizationUrl), {
    method: "POST",
    headers: { "content-type": "application/x-www-form-urlencoded" },
    body: form.toString(),
    redirect: "manual",
  });
}

export async function connectedClient(mcpUrl, provider) {
  const client = new Client({ name: "orvanel-remote-e2e", version: "1.0.0" });
  await client.connect(new StreamableHTTPClientTransport(new URL(mcpUrl), { authProvider: provider }));
  return client;
}

// Runs the whole authorization with a wrong code first; returns a
// connected client and its provider.
export async function authorize(mcpUrl, accessCode) {
  const provider = new TestProvider();
  const transport = new StreamableHTTPClientTransport(new URL(mcpUrl), { authProvider: provider });
  const first = new Client({ name: "orvanel-remote-e2e", version: "1.0.0" });
  await assert.rejects(first.connect(transport), UnauthorizedError);
  assert.ok(provider.info?.client_id?.startsWith("orvanel_"), "registered dynamically");
  const url = provider.authorizationUrl;
  assert.ok(url, "redirected to the approval page");
  assert.equal(url.searchParams.get("code_challenge_method"), "S256");

  const page = await fetch(url);
  assert.equal(page.status, 200);
  assert.equal(page.headers.get("x-frame-options"), "DENY");
  assert.equal(page.headers.get("content-security-policy"), "frame-ancestors 'none'");
  assert.match(await page.text(), /Authorize SDK end-to-end/);

  const wrong = await submitApproval(url, "ORVANEL-WRON-GCOD-EXXX");
  assert.equal(wrong.status, 403);
  assert.match(await wrong.text(), /Invalid Orvanel Access Code/);

  const approved = await submitApproval(url, ` ${accessCode} `);
  assert.equal(approved.status, 302);
  const back = new URL(approved.headers.get("location"));
  assert.equal(`${back.origin}${back.pathname}`, REDIRECT);
  assert.equal(back.searchParams.get("state"), url.searchParams.get("state"));
  await transport.finishAuth(back.searchParams.get("code"));
  assert.ok(provider.saved?.access_token);
  return { client: await connectedClient(mcpUrl, provider), provider };
}

export function textOf(result) {
  assert.equal(result.content.length, 1);
  return result.content[0].text;
}

export function makeDataDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "orvanel-remote-e2e-"));
  fs.cpSync(process.env.ORVANEL_FIXTURE, dir, { recursive: true });
  // The sample settings must not decide the access code or the port.
  fs.rmSync(path.join(dir, "settings.json"), { force: true });
  return dir;
}

// Starts a program and waits for `lines` lines on its standard error.
export function startProgram(command, args, env, lines) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "pipe"] });
  let err = "";
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no start-up lines: ${err}`)), 20000);
    child.stderr.on("data", (d) => {
      err += d.toString();
      if (err.split("\n").length > lines) {
        clearTimeout(timer);
        resolve(err);
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve(err);
    });
  });
  return { child, ready, stderr: () => err, exited: new Promise((r) => child.on("exit", (code) => r(code))) };
}
