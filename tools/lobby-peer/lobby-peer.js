'use strict';
// A lobby server for the client's loopback tests, built on the reference implementations of the
// lobby wire format (pomelo-protocol for packages and messages, pomelo-protobuf for the schema
// codec). It listens on 127.0.0.1, prints "PORT <n>" once listening, reports what it sees as
// "EVENT <name> <json>" lines on stdout, plays one scripted scenario and exits by itself.
//
//   node lobby-peer.js --port 0 --scenario normal [--timeout 20000]
//   node lobby-peer.js --port 0 --scenario match --battle HOST:PORT [--room R] [--role R] [--map N] [--room-type N]
//
// Scenarios: normal, code500, nosys, hb0, badsys, kick, kicknow, kickbad, kickopen, close, halfpkg, halfmatch,
// objprotos, match, gone.
// "kicknow" sends a readable kick and ends the link in the same breath, as lobby server frameworks
// do; "kickbad" does the same with the kick body given by --kick-body (default: empty);
// "kickopen" sends the kick body given by --kick-body and keeps the link open, answering heart beats.
// "halfmatch" cuts the first link in the middle of a package once the match request arrives.
// "gone" is "match" with a lobby that goes away: once the first link's match request arrives the
// peer drops the link unanswered and stops listening ("EVENT gone"), so that every reconnect is
// refused, until it gets SIGUSR2; then it listens on the same port again ("EVENT back") and plays
// "match" on the new link.
// In every scenario a match request (route 2401) is answered; in "match" the answer is followed
// by the queue's news (route 2404, twice, in one batched push 10009) and the match push (route
// 2402) naming the battle server and room given on the command line, and the player's report of
// the finished battle (route 2403) is answered too. The match routes are schema-coded both ways
// by the schemas of the handshake; each "EVENT request" line says how its body was coded
// ("coded": "schema" or "json") and what the peer decoded from it.

const net = require('net');
const Protocol = require('pomelo-protocol');
const Protobuf = require('pomelo-protobuf');

const Package = Protocol.Package;
const Message = Protocol.Message;

function arg(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const scenario = arg('scenario', 'normal');
const port = parseInt(arg('port', '0'), 10);
const lifetimeMs = parseInt(arg('timeout', '20000'), 10);
const kickBody = arg('kick-body', '');

// Schemas in the source form; the handshake carries their parsed form, which is what the
// client's codec reads. Routes 1300, 2401 and 2403 are schema-coded both ways, the pushes 1301
// and 2402 server to client.
const serverSource = {
  '1300': { 'required uInt32 code': 1, 'optional sInt32 sum': 2, 'optional string text': 3, 'repeated uInt32 list': 4,
            'optional Inner inner': 5, 'message Inner': { 'required float f': 1, 'optional double d': 2 } },
  '1301': { 'required string greeting': 1, 'repeated Item items': 2, 'message Item': { 'required int32 n': 1 } },
  // The matchmaking's answers and its push travel schema-coded, as a lobby's match routes do.
  '2401': { 'required uInt32 code': 1, 'optional uInt32 queued': 2, 'optional string reason': 3 },
  '2402': { 'required uInt32 code': 1, 'required Battle battle': 2, 'required Room room': 3, 'required string role': 4,
            'repeated Roomer roomers': 5,
            'message Battle': { 'required string host': 1, 'required uInt32 port': 2 },
            'message Room': { 'required string id': 1, 'required uInt32 roomType': 2, 'required uInt32 mapId': 3 },
            'message Roomer': { 'required string role': 1, 'required string name': 2, 'required uInt32 heroSkin': 3,
                                'required uInt32 petSkin': 4 } },
  '2403': { 'required uInt32 code': 1 },
};
const clientSource = {
  '1300': { 'required uInt32 a': 1, 'required int32 b': 2, 'optional string text': 3, 'repeated uInt32 list': 4 },
  '2401': { 'required string uin': 1, 'required string mode': 2 },
  '2403': { 'required string room': 1, 'required uInt32 win': 2, 'optional sInt32 code': 3 },
};
const serverProtos = Protobuf.parse(serverSource);
const clientProtos = Protobuf.parse(clientSource);
// The peer encodes with the server schema and decodes with the client schema.
Protobuf.init({ encoderProtos: serverProtos, decoderProtos: clientProtos });

function event(name, data) {
  process.stdout.write('EVENT ' + name + ' ' + JSON.stringify(data === undefined ? {} : data) + '\n');
}

function jsonBytes(obj) {
  return Buffer.from(JSON.stringify(obj), 'utf8');
}

function send(sock, type, body) {
  if (!sock.destroyed) {
    sock.write(Package.encode(type, body));
  }
}

function push(sock, route, obj) {
  const body = serverProtos[route] ? Protobuf.encode(String(route), obj) : jsonBytes(obj);
  send(sock, Package.TYPE_DATA, Message.encode(0, Message.TYPE_PUSH, 1, route, body));
}

function respond(sock, reqId, route, obj) {
  const body = serverProtos[route] ? Protobuf.encode(String(route), obj) : jsonBytes(obj);
  send(sock, Package.TYPE_DATA, Message.encode(reqId, Message.TYPE_RESPONSE, 0, null, body));
}

function handshakeReply() {
  const sys = { dictVersion: 'dv1', heartbeat: 1, useDict: 1, type: 'lobby-peer', version: '0.3.0',
                protos: { server: JSON.stringify(serverProtos), client: JSON.stringify(clientProtos), version: 'p1' } };
  switch (scenario) {
    case 'code500': return { code: 500 };
    case 'nosys': return { code: 200 };
    case 'hb0': sys.heartbeat = 0; return { code: 200, sys: sys, user: { lv: 7 } };
    case 'badsys': delete sys.dictVersion; return { code: 200, sys: sys, user: { lv: 7 } };
    case 'objprotos':
      sys.useDict = true;
      sys.protos = { server: serverProtos, client: clientProtos, version: 'p1' };
      return { code: 200, sys: sys, user: { lv: 7 } };
    default: return { code: 200, sys: sys, user: { lv: 7 } };
  }
}

// The matchmaking of the demo lobby: the scripts ask with route 2401, the lobby pushes 2402 once
// it has a room (here at once), and the scripts report the finished battle with 2403.
const ROUTE_MATCH_REQUEST = 2401;
const ROUTE_MATCH_PUSH = 2402;
const ROUTE_MATCH_RESULT = 2403;
const ROUTE_MATCH_QUEUE = 2404;  // only inside the batched push 10009
const battleAddr = arg('battle', '');
const room = arg('room', 'room-3');
const role = arg('role', 'role-7');
const mapId = parseInt(arg('map', '1'), 10);
const roomType = parseInt(arg('room-type', '100'), 10);

// Who is in the room, with the skins they wear: the battle peer's six players (7 to 12, role ids
// "role-N" in its spawn messages), each with the skins the battle peer's roster gives them too
// (tools/battle-peer, BattleFight::SkinsOf): player 9 wears hero skin 3, player 10 mount skin 2.
const skins = { 9: { hero: 3, pet: 0 }, 10: { hero: 0, pet: 2 } };
function roomers() {
  const out = [];
  for (let id = 7; id <= 12; id += 1) {
    const s = skins[id] || { hero: 0, pet: 0 };
    out.push({ role: 'role-' + id, name: 'user-' + id, heroSkin: s.hero, petSkin: s.pet });
  }
  return out;
}

function matchPush() {
  const i = battleAddr.lastIndexOf(':');
  return { code: 200, battle: { host: battleAddr.substring(0, i), port: parseInt(battleAddr.substring(i + 1), 10) },
           room: { id: room, roomType: roomType, mapId: mapId }, role: role, roomers: roomers() };
}

// Numeric route -> what the peer does with a request (or a bare-JSON data package).
const handlers = {
  1201: (sock, id, body) => respond(sock, id, 1201, { code: 200, echo: body }),
  1300: (sock, id, body) => {
    respond(sock, id, 1300, { code: 200, sum: body.a + body.b, text: body.text || '', list: body.list || [],
                              inner: { f: 1.5, d: 2.25 } });
    push(sock, 1301, { greeting: 'hi', items: [{ n: -1 }, { n: 300 }] });
  },
  1400: (sock, id, body) => respond(sock, id, 1400, { code: 200, blob: 'x'.repeat(body.size || 100000) }),
  1500: (sock, id) => {
    respond(sock, id, 1500, { code: 200 });
    push(sock, 10009, { packages: [
      { type: 3001, data: { n: 1 } },
      { type: 20028, data: { reason: 'smuggled' } },
      { type: 10002, data: { code: 200 } },
      // A string is no object, whatever its text: the client skips this element.
      { type: 3002, data: JSON.stringify({ n: 2 }) },
      { data: { n: 3 } },
      { type: 3004, data: { n: 4 } },
    ] });
  },
  [ROUTE_MATCH_REQUEST]: (sock, id, body) => {
    if (scenario === 'halfmatch' && connections === 1) {
      // The first link is cut 10 bytes into the answer's package.
      sock.write(Buffer.concat([Buffer.from([Package.TYPE_DATA, 0, 0, 100]), Buffer.alloc(10, 0x41)]));
      setTimeout(() => sock.destroy(), 50);
      return;
    }
    if (scenario === 'gone' && connections === 1) {
      event('gone', { n: connections });
      // With no server and no link left nothing would keep node running until the signal.
      lifetime.ref();
      server.close();
      sock.destroy();
      return;
    }
    if ((scenario !== 'match' && scenario !== 'gone') || battleAddr.lastIndexOf(':') <= 0) {
      respond(sock, id, ROUTE_MATCH_REQUEST, { code: 500, reason: 'no battle server' });
      return;
    }
    respond(sock, id, ROUTE_MATCH_REQUEST, { code: 200, queued: 1 });
    // The queue's news comes as one batched push, as the lobby sends what piles up between frames.
    const queue = [{ type: ROUTE_MATCH_QUEUE, data: { position: 2, waitMs: 400 } },
                   { type: ROUTE_MATCH_QUEUE, data: { position: 1, waitMs: 0 } }];
    event('batch', { types: queue.map((p) => p.type) });
    push(sock, 10009, { packages: queue });
    const found = matchPush();
    event('match', found);
    push(sock, ROUTE_MATCH_PUSH, found);
  },
  [ROUTE_MATCH_RESULT]: (sock, id, body) => {
    event('result', body);
    respond(sock, id, ROUTE_MATCH_RESULT, { code: 200 });
  },
  1600: (sock, id) => {
    respond(sock, id, 1600, { code: 200 });
    send(sock, Package.TYPE_KICK, jsonBytes({ reason: 'kicked by test' }));
    setTimeout(() => sock.end(), 50);
  },
};

let connections = 0;
const server = net.createServer((sock) => {
  connections += 1;
  event('connect', { n: connections });
  let pending = Buffer.alloc(0);
  let beats = 0;

  sock.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    while (pending.length >= 4) {
      const len = (pending[1] << 16) | (pending[2] << 8) | pending[3];
      if (pending.length < 4 + len) break;
      const type = pending[0];
      const body = pending.subarray(4, 4 + len);
      pending = pending.subarray(4 + len);
      onPackage(sock, type, Buffer.from(body));
    }
  });
  sock.on('error', () => {});
  sock.on('close', () => event('close', { n: connections }));

  function onPackage(s, type, body) {
    switch (type) {
      case Package.TYPE_HANDSHAKE: {
        const syn = JSON.parse(body.toString('utf8'));
        event('handshake', syn);
        send(s, Package.TYPE_HANDSHAKE, jsonBytes(handshakeReply()));
        break;
      }
      case Package.TYPE_HANDSHAKE_ACK:
        event('ack', { bytes: body.length });
        if (scenario === 'kick') {
          send(s, Package.TYPE_KICK, jsonBytes({ reason: 'scenario kick' }));
          setTimeout(() => s.end(), 50);
        } else if (scenario === 'kicknow') {
          send(s, Package.TYPE_KICK, jsonBytes({ reason: 'scenario kick' }));
          s.end();
        } else if (scenario === 'kickbad') {
          send(s, Package.TYPE_KICK, Buffer.from(kickBody, 'utf8'));
          s.end();
        } else if (scenario === 'kickopen') {
          send(s, Package.TYPE_KICK, Buffer.from(kickBody, 'utf8'));
        } else if (scenario === 'close' && connections === 1) {
          setTimeout(() => s.destroy(), 50);
        } else if (scenario === 'halfpkg' && connections === 1) {
          // A data package cut off after 10 of its 100 body bytes, then the link drops.
          s.write(Buffer.concat([Buffer.from([Package.TYPE_DATA, 0, 0, 100]), Buffer.alloc(10, 0x41)]));
          setTimeout(() => s.destroy(), 50);
        }
        break;
      case Package.TYPE_HEARTBEAT:
        beats += 1;
        event('heartbeat', { n: beats, body: body.toString('utf8') });
        send(s, Package.TYPE_HEARTBEAT);
        break;
      case Package.TYPE_DATA: {
        if (body.length > 0 && body[0] === 0x7b) {  // '{': an id above 10000, bare JSON
          event('bare', { json: JSON.parse(body.toString('utf8')), bytes: body.length });
          push(s, 3003, { bare: JSON.parse(body.toString('utf8')) });
          break;
        }
        const msg = Message.decode(body);
        let payload;
        const coded = clientProtos[msg.route] ? 'schema' : 'json';
        if (coded === 'schema') {
          payload = Protobuf.decode(String(msg.route), msg.body);
        } else {
          payload = JSON.parse(Buffer.from(msg.body).toString('utf8'));
        }
        event('request', { id: msg.id, route: msg.route, type: msg.type, coded: coded, body: payload });
        const handler = handlers[msg.route];
        if (handler) handler(s, msg.id, payload);
        break;
      }
      default:
        event('unknown', { type: type });
    }
  }
});

// A port taken meanwhile by another program leaves the peer gone, and says so.
server.on('error', (e) => event('listen-error', { code: e.code }));
let listeningPort = 0;
server.listen(port, '127.0.0.1', () => {
  listeningPort = server.address().port;
  process.stdout.write('PORT ' + listeningPort + '\n');
});

// The lobby back after "gone": the same port, so that the client's next attempt finds it.
// (SIGUSR1 would start node's debugger.)
process.on('SIGUSR2', () => {
  if (scenario !== 'gone' || server.listening || listeningPort === 0) return;
  server.listen(listeningPort, '127.0.0.1', () => {
    lifetime.unref();
    event('back', { port: listeningPort });
  });
});

// The peer never outlives its test: it leaves after its lifetime whatever happens.
const lifetime = setTimeout(() => process.exit(0), lifetimeMs).unref();
process.on('SIGTERM', () => process.exit(0));
