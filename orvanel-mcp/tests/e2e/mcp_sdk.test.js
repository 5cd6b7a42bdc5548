// Drives orvanel-mcp with the official MCP TypeScript SDK client over stdio:
// handshake, every tool, paged resources, a resource read and the prompt.
//   ORVANEL_MCP_BIN   the program to test
//   ORVANEL_FIXTURE   a data directory; it is copied, never changed
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const bin = process.env.ORVANEL_MCP_BIN;
const fixture = process.env.ORVANEL_FIXTURE;
assert.ok(bin && fixture, "ORVANEL_MCP_BIN and ORVANEL_FIXTURE must be set");

const CF_EPOCH_MS = Date.UTC(2001, 0, 1);

// A copy of the fixture plus enough generated meetings to need a second
// resources/list page (100 per page).
function makeDataDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "orvanel-e2e-"));
  fs.cpSync(fixture, dir, { recursive: true });
  for (let i = 0; i < 120; i++) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    const meeting = {
      id,
      title: `Generated meeting ${i}`,
      platform: "Zoom",
      startedAt: (Date.UTC(2025, 0, 1) - CF_EPOCH_MS) / 1000 + i * 3600,
      endedAt: (Date.UTC(2025, 0, 1) - CF_EPOCH_MS) / 1000 + i * 3600 + 1800,
      lines: [{ speaker: "me", start: 1.0, text: `Filler line number ${i}` }],
    };
    fs.writeFileSync(path.join(dir, "Meetings", `${id}.json`), JSON.stringify(meeting));
  }
  return dir;
}

function textOf(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return result.content[0].text;
}

test("orvanel-mcp answers the official SDK client", async () => {
  const dataDir = makeDataDir();
  const transport = new StdioClientTransport({
    command: bin,
    args: ["--data-dir", dataDir],
    stderr: "inherit",
  });
  const client = new Client({ name: "orvanel-e2e", version: "1.0.0" });
  try {
    await client.connect(transport);
    assert.equal(client.getServerVersion().name, "orvanel");
    assert.match(client.getInstructions(), /search_notes/);

    const { tools } = await client.listTools();
    assert.deepEqual(
      tools.map((t) => t.name),
      ["search_notes", "list_meetings", "get_meeting", "list_action_items",
       "search_dictations", "list_actions", "propose_action"],
    );

    const search = await client.callTool({
      name: "search_notes",
      arguments: { query: "budget forecast", mode: "lexical" },
    });
    assert.equal(search.isError, false);
    const hits = JSON.parse(textOf(search));
    assert.equal(hits.items[0].meeting.title, "Q3 budget review");
    assert.equal(hits.semantic, "off");

    const hybrid = JSON.parse(textOf(await client.callTool({
      name: "search_notes", arguments: { query: "onboarding screens" },
    })));
    assert.equal(hybrid.items[0].meeting.title, "Design sync: onboarding flow");

    const list = JSON.parse(textOf(await client.callTool({
      name: "list_meetings", arguments: { limit: 2 },
    })));
    assert.equal(list.items.length, 2);
    assert.equal(list.next_offset, 2);
    const budgetId = JSON.parse(textOf(await client.callTool({
      name: "list_meetings", arguments: { folder: "finance" },
    }))).items[0].id;

    const detail = JSON.parse(textOf(await client.callTool({
      name: "get_meeting",
      arguments: { id: budgetId.slice(0, 8), include_transcript: true, transcript_limit: 2 },
    })));
    assert.equal(detail.meeting.id, budgetId);
    assert.equal(detail.transcript.lines.length, 2);
    assert.match(detail.transcript.lines[0], /^\[00:00\] Anna Lima: /);

    const items = JSON.parse(textOf(await client.callTool({
      name: "list_action_items", arguments: { owner: "ben" },
    })));
    assert.equal(items.items[0].owner, "Ben Okafor");

    const dictations = JSON.parse(textOf(await client.callTool({
      name: "search_dictations", arguments: { query: "forecast" },
    })));
    assert.equal(dictations.total, 1);
    assert.equal(dictations.items[0].app, "Mail");

    const bad = await client.callTool({ name: "get_meeting", arguments: { id: "1234567" } });
    assert.equal(bad.isError, true);
    assert.match(textOf(bad), /too short/);

    // Resources, paged by the server's cursor.
    const first = await client.listResources();
    assert.equal(first.resources.length, 100);
    assert.equal(first.nextCursor, "100");
    const second = await client.listResources({ cursor: first.nextCursor });
    assert.equal(second.resources.length, 24);
    assert.equal(second.nextCursor, undefined);
    const all = [...first.resources, ...second.resources];
    const budget = all.find((r) => r.name === "Q3 budget review");
    assert.equal(budget.mimeType, "text/markdown");

    const read = await client.readResource({ uri: budget.uri });
    assert.equal(read.contents[0].uri, budget.uri);
    assert.match(read.contents[0].text, /## Transcript/);

    const templates = await client.listResourceTemplates();
    assert.equal(templates.resourceTemplates[0].uriTemplate, "orvanel://meeting/{id}");

    const { prompts } = await client.listPrompts();
    assert.equal(prompts[0].name, "meeting_brief");
    const brief = await client.getPrompt({
      name: "meeting_brief",
      arguments: { person: "  Anna  ", topic: "budget" },
    });
    assert.equal(brief.description, "Brief for a meeting with Anna");
    assert.match(brief.messages[0].content.text, /^I have a meeting with Anna about budget coming up/);
    assert.match(brief.messages[0].content.text, /## Recent meetings with Anna \(2 total\)/);

    await client.ping();
  } finally {
    await client.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
