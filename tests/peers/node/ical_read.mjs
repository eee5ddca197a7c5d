// Reads an iCalendar file with ical.js and prints its events as JSON: one
// [uid, summary, description, start] per event, the start as ical.js writes
// it (floating times without a zone).
//
//   node ical_read.mjs <file.ics>
import { readFileSync } from "node:fs";
import ICAL from "ical.js";

const [file] = process.argv.slice(2);
if (!file) {
  console.error("usage: node ical_read.mjs <file.ics>");
  process.exit(2);
}
const root = new ICAL.Component(ICAL.parse(readFileSync(file, "utf8")));
const events = root.getAllSubcomponents("vevent").map((c) => {
  const e = new ICAL.Event(c);
  return [e.uid, e.summary, e.description ?? "", e.startDate.toString(), e.endDate.toString()];
});
console.log(JSON.stringify(events));
