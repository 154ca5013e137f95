'use strict';
// Prints golden byte vectors of the schema codec as JSON lines, made by pomelo-protobuf, for the
// client's codec tests: {"name", "route", "schema" (parsed), "msg", "hex"}.
const Protobuf = require('pomelo-protobuf');

const cases = [
  { name: 'scalars', source: { 'required uInt32 a': 1, 'required int32 b': 2, 'optional sInt32 c': 3, 'optional string s': 4 },
    msg: { a: 300, b: -1, c: 5, s: 'hé' } },
  { name: 'repeated simple', source: { 'repeated uInt32 v': 4 }, msg: { v: [1, 2, 3] } },
  { name: 'floats', source: { 'required float f': 1, 'required double d': 2 }, msg: { f: 1.5, d: -2.25 } },
  { name: 'nested', source: { 'required Inner i': 1, 'message Inner': { 'required uInt32 x': 1, 'optional string y': 2 } },
    msg: { i: { x: 7, y: 'z' } } },
  { name: 'repeated message', source: { 'repeated Item items': 2, 'message Item': { 'required int32 n': 1 } },
    msg: { items: [{ n: 1 }, { n: -300 }] } },
  { name: 'key order', source: { 'required uInt32 a': 1, 'required uInt32 b': 2 }, msg: { b: 2, a: 1 } },
  { name: 'repeated string', source: { 'repeated string t': 3 }, msg: { t: ['a', 'bc'] } },
];

for (const c of cases) {
  const route = '7';
  const parsed = Protobuf.parse({ [route]: c.source });
  Protobuf.init({ encoderProtos: parsed, decoderProtos: parsed });
  const bytes = Protobuf.encode(route, c.msg);
  process.stdout.write(JSON.stringify({ name: c.name, route: route, schema: parsed, msg: c.msg, hex: Buffer.from(bytes).toString('hex') }) + '\n');
}
