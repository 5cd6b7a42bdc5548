// A test relay on loopback: answers the subdomain claim, takes the tunnel's
// WebSocket (checking its secret and proving the handshake), forwards public
// HTTP requests over it as "req" messages and answers with the "res". It
// speaks raw WebSocket frames so that it can misbehave on purpose:
// fragmented and oversized messages, pings in the middle of a message,
// frames in the same write as the upgrade answer, abrupt closes and stalls.
import http from "node:http";
import crypto from "node:crypto";

export const TUNNEL_SECRET = "tunnel-secret-for-tests";

function frame(opcode, payload, fin = true) {
  const body = Buffer.isBuffer(payload) ? payload : Buffer.from(payload);
  let head;
  if (body.length <= 125) {
    head = Buffer.from([(fin ? 0x80 : 0) | opcode, body.length]);
  } else if (body.length <= 65535) {
    head = Buffer.alloc(4);
    head[0] = (fin ? 0x80 : 0) | opcode;
    head[1] = 126;
    head.writeUInt16BE(body.length, 2);
  } else {
    head = Buffer.alloc(10);
    head[0] = (fin ? 0x80 : 0) | opcode;
    head[1] = 127;
    head.writeBigUInt64BE(BigInt(body.length), 2);
  }
  return Buffer.concat([head, body]);
}

// Client frames are masked; returns [frames, rest].
function parseFrames(buffer) {
  const frames = [];
  let pos = 0;
  for (;;) {
    if (buffer.length - pos < 2) break;
    const b0 = buffer[pos];
    const b1 = buffer[pos + 1];
    let len = b1 & 0x7f;
    let at = pos + 2;
    if (len === 126) {
      if (buffer.length - at < 2) break;
      len = buffer.readUInt16BE(at);
      at += 2;
    } else if (len === 127) {
      if (buffer.length - at < 8) break;
      len = Number(buffer.readBigUInt64BE(at));
      at += 8;
    }
    const masked = (b1 & 0x80) !== 0;
    const need = at + (masked ? 4 : 0) + len;
    if (buffer.length < need) break;
    const mask = masked ? buffer.subarray(at, at + 4) : null;
    if (masked) at += 4;
    const payload = Buffer.from(buffer.subarray(at, at + len));
    if (mask) for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i % 4];
    frames.push({ opcode: b0 & 0x0f, fin: (b0 & 0x80) !== 0, masked, payload });
    pos = need;
  }
  return [frames, buffer.subarray(pos)];
}

export async function startRelay(options = {}) {
  const relay = {
    upgrades: 0,
    refusedUpgrades: 0,
    unmaskedFrames: 0,
    probes: 0,
    claims: [],
    socket: null,
    fragmentRequests: false,
    pending: new Map(),
    nextId: 1,
  };
  const server = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const body = Buffer.concat(chunks);
    if (req.method === "POST" && req.url === "/api/tunnels/claim") {
      const claim = JSON.parse(body.toString());
      relay.claims.push(claim);
      if (options.refuseClaim) {
        res.writeHead(409, { "content-type": "application/json" });
        res.end(JSON.stringify({ message: "That subdomain is taken." }));
        return;
      }
      const base = `http://127.0.0.1:${relay.port}`;
      res.writeHead(201, { "content-type": "application/json" });
      res.end(
        JSON.stringify({
          slug: claim.slug || "auto-slug",
          url: base,
          mcp_url: `${base}/mcp`,
          tunnel_secret: TUNNEL_SECRET,
        }),
      );
      return;
    }
    if (!relay.socket) {
      res.writeHead(502, { "content-type": "application/json" });
      res.end(JSON.stringify({ error: "tunnel_offline" }));
      return;
    }
    const id = `r${relay.nextId++}`;
    const headers = Object.entries(req.headers).map(([k, v]) => [k, String(v)]);
    headers.push(["x-forwarded-proto", "http"], ["x-forwarded-host", `127.0.0.1:${relay.port}`]);
    const message = JSON.stringify({
      type: "req",
      id,
      method: req.method,
      path: req.url,
      headers,
      body_b64: body.toString("base64"),
    });
    const answered = new Promise((resolve) => relay.pending.set(id, resolve));
    relay.sendMessage(message);
    const timer = setTimeout(() => relay.pending.get(id)?.(null), 15000);
    const answer = await answered;
    clearTimeout(timer);
    relay.pending.delete(id);
    if (!answer) {
      res.writeHead(504);
      res.end();
      return;
    }
    const out = {};
    for (const [k, v] of answer.headers) out[k] = v;
    res.writeHead(answer.status, out);
    if (answer.sse) {
      // An event stream stays open (the relay would hold it); it carries
      // nothing but this comment.
      res.write(": relay stream\n\n");
      return;
    }
    res.end(Buffer.from(answer.body_b64, "base64"));
  });

  relay.sendMessage = (text) => {
    const socket = relay.socket;
    if (!socket) return;
    if (socket === relay.stalledSocket) {
      // Nothing more goes to a connection left in the middle of a frame.
      setTimeout(() => relay.sendMessage(text), 50);
      return;
    }
    if (!relay.fragmentRequests) {
      socket.write(frame(1, text));
      return;
    }
    // Three fragments with a ping in the middle; each in its own write.
    const a = Math.floor(text.length / 3);
    const b = Math.floor((2 * text.length) / 3);
    socket.write(frame(1, text.slice(0, a), false));
    socket.write(frame(9, "mid-message"));
    socket.write(frame(0, text.slice(a, b), false));
    socket.write(frame(0, text.slice(b), true));
  };

  server.on("upgrade", (req, socket) => {
    if (req.url !== "/_orvanel/tunnel" || req.headers["x-orvanel-tunnel-secret"] !== TUNNEL_SECRET) {
      relay.refusedUpgrades++;
      socket.end("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    relay.upgrades++;
    const accept = crypto
      .createHash("sha1")
      .update(req.headers["sec-websocket-key"] + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11")
      .digest("base64");
    const head =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
      `Sec-WebSocket-Accept: ${accept}\r\n\r\n`;
    // The first frames ride in the same write as the upgrade answer.
    socket.write(Buffer.concat([Buffer.from(head), frame(9, "hello"), frame(1, '{"type":"ready"}')]));
    socket.setNoDelay(true);
    relay.socket = socket;
    let buffered = Buffer.alloc(0);
    let message = [];
    socket.on("data", (data) => {
      const [frames, rest] = parseFrames(Buffer.concat([buffered, data]));
      buffered = rest;
      for (const f of frames) {
        if (!f.masked) relay.unmaskedFrames++;
        if (f.opcode === 8) {
          socket.end();
          continue;
        }
        if (f.opcode === 9 || f.opcode === 10) continue;
        message.push(f.payload);
        if (!f.fin) continue;
        const text = Buffer.concat(message).toString();
        message = [];
        const parsed = JSON.parse(text);
        if (parsed.type === "ping") {
          relay.probes++;
          socket.write(frame(1, '{"type":"pong"}'));
        } else if (parsed.type === "res") {
          relay.pending.get(parsed.id)?.(parsed);
        }
      }
    });
    const forget = () => {
      if (relay.socket === socket) relay.socket = null;
    };
    socket.on("close", forget);
    socket.on("error", forget);
  });

  // Misbehaviour on demand.
  relay.abruptClose = () => relay.socket?.destroy();
  relay.sendOversized = () => relay.socket?.write(frame(1, Buffer.alloc(9 * 1024 * 1024, 0x20)));
  relay.stallMidFrame = () => {
    relay.stalledSocket = relay.socket;
    relay.socket?.write(Buffer.from([0x81]));
  };
  relay.waitForUpgrades = async (count, limitMs = 15000) => {
    for (let waited = 0; waited < limitMs; waited += 50) {
      if (relay.upgrades >= count && relay.socket) return true;
      await new Promise((r) => setTimeout(r, 50));
    }
    return false;
  };

  const sockets = new Set();
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });

  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  relay.port = server.address().port;
  relay.url = `http://127.0.0.1:${relay.port}`;
  relay.close = async () => {
    server.close();
    for (const socket of sockets) socket.destroy();
    for (const resolve of relay.pending.values()) resolve(null);
  };
  return relay;
}
