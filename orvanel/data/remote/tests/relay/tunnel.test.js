// orvanel-mcp --tunnel against the test relay: the claim, the refused claim,
// and an MCP client calling tools through the relay's public port, the
// tunnel and the local server, while the relay misbehaves.
//   ORVANEL_MCP_BIN  the program
//   ORVANEL_FIXTURE  a sample data directory (copied)
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { startRelay } from "./relay.js";
import { authorize, makeDataDir, startProgram, textOf } from "./oauth_client.js";

const ACCESS_CODE = "ORVANEL-TUNN-ELE2-ETST";

test("a refused claim ends the program with the relay's message", { timeout: 30000 }, async () => {
  const relay = await startRelay({ refuseClaim: true });
  const dataDir = makeDataDir();
  try {
    const program = startProgram(process.env.ORVANEL_MCP_BIN, ["--data-dir", dataDir, "--tunnel", "My-Notes"], { ORVANEL_RELAY_URL: `${relay.url}/` }, 1);
    const err = await program.ready;
    assert.equal(await program.exited, 1);
    assert.equal(err, "orvanel-mcp: That subdomain is taken.\n");
    assert.deepEqual(relay.claims, [{ secret: "", slug: "my-notes" }]);
  } finally {
    await relay.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});

test("an MCP client reaches the notes through the relay and the tunnel", { timeout: 90000 }, async () => {
  const relay = await startRelay();
  const dataDir = makeDataDir();
  const program = startProgram(
    process.env.ORVANEL_MCP_BIN,
    ["--data-dir", dataDir, "--tunnel", "my-notes", "--access-code", ACCESS_CODE],
    { ORVANEL_RELAY_URL: relay.url },
    3,
  );
  try {
    const err = await program.ready;
    assert.equal(err, `orvanel-mcp tunnel connected!\nMCP endpoint: ${relay.url}/mcp\nOAuth Access Code: ${ACCESS_CODE}\n`);
    assert.ok(await relay.waitForUpgrades(1), "the tunnel connects");

    const { client } = await authorize(`${relay.url}/mcp`, ACCESS_CODE);
    const call = async () => {
      const found = await client.callTool({ name: "search_notes", arguments: { query: "roadmap" } });
      assert.equal(found.isError ?? false, false, textOf(found));
    };
    await call();

    // Fragmented requests with a ping between the fragments.
    relay.fragmentRequests = true;
    await call();
    relay.fragmentRequests = false;

    // An abrupt close, an oversized message and a stall in the middle of a
    // frame each end the connection; the tunnel comes back every time.
    relay.abruptClose();
    assert.ok(await relay.waitForUpgrades(2), "reconnects after an abrupt close");
    await call();
    relay.sendOversized();
    assert.ok(await relay.waitForUpgrades(3), "reconnects after an oversized message");
    await call();
    relay.stallMidFrame();
    assert.ok(await relay.waitForUpgrades(4, 20000), "reconnects after a stall");
    await call();

    assert.equal(relay.unmaskedFrames, 0, "every client frame is masked");
    assert.equal(relay.refusedUpgrades, 0);
    await client.close();
  } finally {
    program.child.kill("SIGKILL");
    await relay.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
