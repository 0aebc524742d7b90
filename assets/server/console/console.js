// The operators' console: static pages over the server's JSON API (/api/...). Every call carries
// the operator token as "Authorization: Bearer"; the token lives in this tab's sessionStorage only.
// Nothing from the server is ever written as HTML: every value goes in as text.
"use strict";

const TOKEN_KEY = "dumpling-console-token";
const FEATURES = {
  withdraw_screen: "withdrawal screen",
  daily_benefits: "daily benefits",
  seven_day_goals: "seven-day goals",
  new_player_tiers: "new-player tiers",
  unknown: "unknown",
};
const REASONS = {
  not_bound: "no WeChat account bound",
  out_of_order: "an earlier payout is missing",
  not_yet: "too soon after the first connect",
  event_over: "the event is over for the player",
  benefit_videos: "too few daily-benefit videos",
  adverts: "too few videos",
  ad_coin: "too few advert coins",
  open_id_payouts: "the account's payouts of the day are used up",
  open_id_amount: "the account's yuan of the day are used up",
};
const PAGE_ROWS = 50;

// ---- money and numbers ----

// Yuan with two decimals, cut rather than rounded, as the game writes them: the amount comes in
// ten-thousandths of a yuan and is never taken through a float.
function yuanText(units) {
  const negative = units < 0;
  const magnitude = Math.abs(Math.trunc(units));
  const whole = Math.floor(magnitude / 10000);
  const cents = Math.floor((magnitude % 10000) / 100);
  return (negative ? "-" : "") + whole + "." + String(cents).padStart(2, "0");
}
function count(n) { return Number(n).toLocaleString("en-US"); }
function counted(n, one, many) { return count(n) + " " + (Number(n) === 1 ? one : many); }

// ---- the page's own small DOM helpers ----

const $ = (id) => document.getElementById(id);
function el(tag, props, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k === "class") node.className = v;
    else if (k === "text") node.textContent = v;
    else if (k.startsWith("on")) node.addEventListener(k.slice(2), v);
    else node.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children) if (c !== null && c !== undefined) node.append(c instanceof Node ? c : String(c));
  return node;
}
function clear(node) { while (node.firstChild) node.removeChild(node.firstChild); return node; }

// A table from column definitions: {title, num, value(row) -> text or Node, cls}.
function fillTable(table, columns, rows, emptyText, foot) {
  clear(table);
  const cls = (c) => [c.num ? "num" : "", c.narrow === false ? "wide" : ""].join(" ").trim();
  table.append(el("thead", {}, el("tr", {}, ...columns.map((c) => el("th", { class: cls(c), text: c.title })))));
  const body = el("tbody");
  if (rows.length === 0) {
    body.append(el("tr", {}, el("td", { class: "empty", colspan: String(columns.length), text: emptyText })));
  }
  for (const r of rows) {
    body.append(el("tr", {}, ...columns.map((c) => el("td", { class: [cls(c), c.cls || ""].join(" ").trim() }, c.value(r)))));
  }
  table.append(body);
  if (foot) table.append(el("tfoot", {}, el("tr", {}, ...foot.map((f, i) => el("td", { class: columns[i] ? cls(columns[i]) : "" }, f)))));
}
function stat(label, value, sub, id) {
  return el("div", { class: "stat", id }, el("div", { class: "label", text: label }),
    el("div", { class: "value" }, value), sub ? el("div", { class: "sub" }, sub) : null);
}
function yuanValue(units) { return el("span", {}, yuanText(units), " ", el("small", { text: "yuan" })); }
function featureName(f) { return FEATURES[f] || f; }
function playerLink(id, text) { return el("a", { href: "#/player/" + encodeURIComponent(id), class: "mono", text: text || id }); }

// ---- talking to the server ----

function token() { return sessionStorage.getItem(TOKEN_KEY) || ""; }

class SignedOut extends Error {}

async function api(path, options) {
  const o = options || {};
  const headers = { Authorization: "Bearer " + token() };
  if (o.body !== undefined) headers["Content-Type"] = "application/json";
  const res = await fetch(path, {
    method: o.method || "GET", headers, cache: "no-store", credentials: "omit",
    body: o.body === undefined ? undefined : JSON.stringify(o.body),
  });
  if (res.status === 401) {
    sessionStorage.removeItem(TOKEN_KEY);
    throw new SignedOut((await res.json().catch(() => ({}))).error || "sign in again");
  }
  if (o.raw) {
    if (!res.ok) throw new Error((await res.json().catch(() => ({}))).error || res.statusText);
    return res;
  }
  const body = await res.json().catch(() => ({ error: res.statusText }));
  if (!res.ok && !o.allowError) throw new Error(body.error || res.statusText);
  return o.allowError ? { status: res.status, body } : body;
}

function showError(e) {
  if (e instanceof SignedOut) { showSignIn(e.message); return; }
  const banner = $("error");
  banner.textContent = e.message || String(e);
  banner.hidden = false;
  clearTimeout(showError.timer);
  showError.timer = setTimeout(() => { banner.hidden = true; }, 8000);
}

// ---- confirmation ----

function confirmAction(title, text, yes) {
  const dialog = $("confirm");
  $("confirm-title").textContent = title;
  $("confirm-text").textContent = text;
  $("confirm-yes").textContent = yes;
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue === "ok"), { once: true });
    dialog.returnValue = "";
    dialog.showModal();
  });
}

// ---- pages ----

const charts = [];
function dropCharts() { while (charts.length) charts.pop().destroy(); }

function dayLabel(day) { return day.slice(5); }

function barChart(container, days, series) {
  const width = Math.max(280, container.clientWidth);
  const xs = days.map((_, i) => i);
  const bars = uPlot.paths.bars({ size: [0.7, 40] });
  const opts = {
    width, height: 240,
    scales: { x: { time: false, range: [-0.6, days.length - 0.4] },
      yuan: { range: (u, min, max) => [0, Math.max(max, 100) * 1.1] },
      n: { range: (u, min, max) => [0, Math.max(max || 0, 1) * 1.1] } },
    legend: { live: true },
    cursor: { points: { show: false } },
    axes: [
      { values: (u, vals) => vals.map((v) => (Number.isInteger(v) && days[v] ? dayLabel(days[v].day) : "")), space: 50, grid: { show: false } },
      ...series.map((s, i) => ({ scale: s.scale, side: i === 0 ? 3 : 1, grid: { show: i === 0, stroke: "#eee" },
        values: (u, vals) => vals.map(s.axis), size: 60 })),
    ],
    series: [
      { label: "day", value: (u, v) => (v === null || !days[v] ? "—" : days[v].day) },
      ...series.map((s) => ({ label: s.label, scale: s.scale, stroke: s.color, fill: s.fill, width: s.bar ? 0 : 2,
        paths: s.bar ? bars : s.dots ? () => null : undefined, points: { show: !s.bar, size: 7, fill: s.color },
        value: (u, v) => (v === null || v === undefined ? "—" : s.text(v)) })),
    ],
  };
  const data = [xs, ...series.map((s) => days.map(s.pick))];
  clear(container);
  const chart = new uPlot(opts, data, container);
  container.dataset.days = String(days.length);
  charts.push(chart);
}

async function showOverview() {
  const o = await api("/api/overview");
  $("ov-asof").textContent = "as of " + o.now + " · " + o.zone;
  const days = o.days;
  const today = days[days.length - 1];
  const yesterday = days[days.length - 2];
  const totalRefused = o.refusals.reduce((a, r) => a + r.refusals, 0);
  clear($("ov-cards")).append(
    stat("Paid today", yuanValue(today.amount), counted(today.payouts, "payout", "payouts") + " · " + counted(today.adverts, "video", "videos"), "ov-today"),
    stat("Paid yesterday", yuanValue(yesterday.amount), counted(yesterday.payouts, "payout", "payouts") + " · " + counted(yesterday.adverts, "video", "videos"), "ov-yesterday"),
    stat("Last 30 days", yuanValue(o.totals.amount), counted(o.totals.payouts, "payout", "payouts") + " · " + counted(o.totals.adverts, "video", "videos"), "ov-30"),
    stat("Players active", el("span", {}, count(o.active_today), " ", el("small", { text: "today" })), count(o.active_week) + " in the last 7 days", "ov-active"),
    stat("Table version", String(o.tables_version), o.state_stale ? "the database did not answer: last known" : "served to the game", "ov-tables"),
    stat("Audit mode", el("span", { class: "badge " + (o.audit ? "on" : "off"), id: "ov-audit", text: o.audit ? "on" : "off" }),
      totalRefused ? counted(totalRefused, "payout", "payouts") + " refused in 30 days" : "no payout refused in 30 days"),
  );
  dropCharts();
  barChart($("chart-payouts"), days, [
    { label: "yuan paid", scale: "yuan", color: "#b5331f", fill: "rgba(181,51,31,.75)", bar: true,
      pick: (d) => d.amount, text: yuanText, axis: (v) => yuanText(v) },
    { label: "payouts", scale: "n", color: "#1f6feb", pick: (d) => d.payouts || null, text: count, dots: true,
      axis: (v) => (Number.isInteger(v) ? count(v) : "") },
  ]);
  barChart($("chart-videos"), days, [
    { label: "videos", scale: "n", color: "#1a7f37", fill: "rgba(26,127,55,.7)", bar: true, pick: (d) => d.adverts, text: count,
      axis: (v) => (Number.isInteger(v) ? count(v) : "") },
    { label: "daily-benefit videos", scale: "n", color: "#b35900", pick: (d) => d.benefit_videos || null, text: count,
      dots: true, axis: (v) => (Number.isInteger(v) ? count(v) : "") },
  ]);
  const last7 = days.slice(-7).reverse();
  const sum = (f) => last7.reduce((a, d) => a + d[f], 0);
  fillTable($("ov-days"), [
    { title: "Day", value: (d) => el("a", { href: "#/payouts?from=" + d.day + "&until=" + d.day, text: d.day }) },
    { title: "Payouts", num: true, value: (d) => count(d.payouts) },
    { title: "Yuan", num: true, value: (d) => yuanText(d.amount), cls: "yuan" },
    { title: "Videos", num: true, value: (d) => count(d.adverts) },
    { title: "Benefit videos", num: true, value: (d) => count(d.benefit_videos) },
  ], last7, "", ["7 days", count(sum("payouts")), yuanText(sum("amount")), count(sum("adverts")), count(sum("benefit_videos"))]);
  const todayBy = Object.fromEntries(o.refusals_today.map((r) => [r.reason, r.refusals]));
  fillTable($("ov-refusals"), [
    { title: "Reason", value: (r) => el("span", { title: r.reason, text: REASONS[r.reason] || r.reason }) },
    { title: "Today", num: true, value: (r) => count(todayBy[r.reason] || 0) },
    { title: "30 days", num: true, value: (r) => count(r.refusals) },
  ], o.refusals, "No payout was refused in the last 30 days.");
}

async function showPlayers(params) {
  const q = params.get("q") || "";
  $("player-q").value = q;
  const card = $("player-results-card");
  if (!q) { card.hidden = true; return; }
  const r = await api("/api/players?q=" + encodeURIComponent(q));
  card.hidden = false;
  fillTable($("player-results"), [
    { title: "Player", value: (p) => playerLink(p.player_id) },
    { title: "Shown as", value: (p) => p.display_id || "—" },
    { title: "WeChat", value: (p) => (p.bound ? p.open_id : "guest") },
    { title: "Videos", num: true, value: (p) => count(p.ad_count) },
    { title: "Advert coins", num: true, value: (p) => count(p.ad_coin) },
    { title: "Payouts", num: true, value: (p) => count(p.payouts) },
    { title: "Paid", num: true, value: (p) => p.paid.yuan },
    { title: "First connect", value: (p) => p.first_connect },
  ], r.players, "No player has that id, GUID, openId or number.");
}

async function showPlayer(id) {
  const r = await api("/api/player?id=" + encodeURIComponent(id));
  const p = r.player;
  $("pl-title").textContent = p.display_id ? "Player " + p.display_id : "Player";
  $("pl-id").textContent = p.player_id;
  const benefit = r.benefit_days.reduce((a, d) => a + d.videos, 0);
  clear($("pl-cards")).append(
    stat("Paid", yuanValue(r.paid.amount), counted(r.paid.payouts, "payout", "payouts"), "pl-paid"),
    stat("Videos", count(p.ad_count), counted(benefit, "daily-benefit video", "daily-benefit videos")),
    stat("Advert coins", count(p.ad_coin), count(p.daily_coin) + " earned on " + (p.daily_date || "—")),
    stat("Last connect", el("span", { class: "small", text: p.last_connect || "—" }), "first " + (p.first_connect || "—")),
  );
  const facts = clear($("pl-facts"));
  const fact = (k, v) => facts.append(el("dt", { text: k }), el("dd", {}, v));
  fact("WeChat", p.bound ? el("span", { class: "mono", text: p.open_id }) : "not bound (guest)");
  if (p.bound) fact("WeChat user", el("span", { class: "mono", text: p.wechat_user }));
  fact("Shown in the game as", p.display_id || "—");
  fact("Game", p.game_id || "—");
  const n = r.real_name;
  fact("Real name", n ? el("span", {}, el("span", { class: "badge " + (n.status === "verified" ? "off" : "on"), text: n.status.replace("_", " ") }),
    " ", n.name, n.minor ? " · a minor" : "") : "not verified");
  if (n) fact("Identity number", el("span", { class: "mono", text: n.id_masked }));
  if (n) fact("Verified", n.verified_at);
  const days = new Map();
  for (const d of r.advert_days) days.set(d.day, { day: d.day, videos: d.videos, benefit: 0 });
  for (const d of r.benefit_days) (days.get(d.day) || days.set(d.day, { day: d.day, videos: 0, benefit: 0 }).get(d.day)).benefit = d.videos;
  const dayRows = [...days.values()].sort((a, b) => (a.day < b.day ? 1 : -1)).slice(0, 30);
  fillTable($("pl-adverts"), [
    { title: "Day", value: (d) => d.day },
    { title: "Videos", num: true, value: (d) => count(d.videos) },
    { title: "Benefit videos", num: true, value: (d) => count(d.benefit) },
  ], dayRows, "No video counted by day yet.");
  fillTable($("pl-ledger"), ledgerColumns(false), r.ledger, "Nothing paid to this player.",
    ["total", "", "", r.paid.yuan, "", "", ""]);
}

function ledgerColumns(withPlayer) {
  const cols = [
    { title: "Time", value: (row) => row.at },
  ];
  if (withPlayer) {
    cols.push({ title: "Player", value: (row) => playerLink(row.player_id, row.display_id || row.player_id) });
  }
  cols.push(
    { title: "Withdraw id", value: (row) => row.withdraw_id, cls: "mono", narrow: false },
    { title: "Feature", value: (row) => featureName(row.feature), narrow: false },
    { title: "Yuan", num: true, value: (row) => row.yuan, cls: "yuan" },
    { title: "Coins", num: true, value: (row) => count(row.ad_coin_cost), narrow: false },
    { title: "Day's videos", num: true, value: (row) => count(row.adverts_that_day) },
    { title: "Outcome", value: (row) => el("span", { class: "badge " + (row.outcome === "paid" ? "paid" : "on"), text: row.outcome }) },
  );
  return cols;
}

function isoDay(date) {
  return date.getFullYear() + "-" + String(date.getMonth() + 1).padStart(2, "0") + "-" + String(date.getDate()).padStart(2, "0");
}
// A day `back` days before the server's today ("yyyy-MM-dd"), worked out on the calendar alone.
function daysBefore(today, back) {
  const [y, m, d] = today.split("-").map(Number);
  return isoDay(new Date(y, m - 1, d - back));
}

let serverToday = "";

function payoutQuery(params, offset) {
  const q = new URLSearchParams();
  for (const k of ["from", "until", "feature", "player"]) if (params.get(k)) q.set(k, params.get(k));
  q.set("limit", String(PAGE_ROWS));
  q.set("offset", String(offset || 0));
  return q;
}

async function showPayouts(params) {
  if (!params.get("from") || !params.get("until")) {
    params.set("from", params.get("from") || daysBefore(serverToday, 6));
    params.set("until", params.get("until") || serverToday);
  }
  $("pf-from").value = params.get("from");
  $("pf-until").value = params.get("until");
  $("pf-feature").value = params.get("feature") || "";
  $("pf-player").value = params.get("player") || "";
  const offset = Number(params.get("offset") || 0);
  const r = await api("/api/payouts?" + payoutQuery(params, offset));
  const t = r.totals;
  const range = r.from === r.until ? r.from : r.from + " to " + r.until;
  clear($("po-cards")).append(
    stat("Paid", yuanValue(t.amount), range, "po-paid"),
    stat("Payouts", count(t.payouts), r.feature ? featureName(r.feature) : "every feature", "po-count"),
    stat("Players paid", count(t.players), r.player ? "one player" : "to whom: the table below", "po-players"),
    stat("Videos counted", count(t.adverts), "in the same days" + (r.player ? ", this player" : ", every player"), "po-adverts"),
  );
  fillTable($("po-rows"), ledgerColumns(true), r.rows, "No payout in these days.",
    ["page total", "", "", "", yuanText(r.rows.reduce((a, x) => a + (x.outcome === "paid" ? x.amount : 0), 0)), "", "", ""]);
  pager($("po-pager"), offset, r.rows.length, t.rows, (o) => { params.set("offset", String(o)); go("payouts", params); });
}

function pager(node, offset, shown, total, move) {
  clear(node);
  const first = total === 0 ? 0 : offset + 1;
  node.append(el("span", { text: "rows " + first + "–" + (offset + shown) + " of " + count(total) }),
    el("div", {},
      el("button", { type: "button", disabled: offset === 0, onclick: () => move(Math.max(0, offset - PAGE_ROWS)), text: "← Newer" }),
      el("button", { type: "button", disabled: offset + shown >= total, onclick: () => move(offset + PAGE_ROWS), text: "Older →" })));
}

async function downloadCsv() {
  const params = new URLSearchParams();
  params.set("from", $("pf-from").value);
  params.set("until", $("pf-until").value);
  if ($("pf-feature").value) params.set("feature", $("pf-feature").value);
  if ($("pf-player").value.trim()) params.set("player", $("pf-player").value.trim());
  const res = await api("/api/payouts.csv?" + params, { raw: true });
  const blob = await res.blob();
  const url = URL.createObjectURL(blob);
  const a = el("a", { href: url, download: "payouts-" + params.get("from") + "-" + params.get("until") + ".csv" });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

let switches = null;

async function showSwitches() {
  switches = await api("/api/switches");
  $("sw-audit-state").textContent = switches.audit ? "on" : "off";
  $("sw-audit-state").className = "badge " + (switches.audit ? "on" : "off");
  $("sw-audit").textContent = switches.audit ? "Turn audit mode off…" : "Turn audit mode on…";
  $("sw-version").textContent = String(switches.tables_version);
  if (!$("sw-folder").value) $("sw-folder").value = switches.tables_folder;
}

async function flipAudit() {
  const on = !switches.audit;
  const ok = await confirmAction(on ? "Turn audit mode on?" : "Turn audit mode off?",
    on ? "From the game's next start on, every player sees the build under review: no cash-out."
       : "From the game's next start on, the game runs as released, with its cash-out.",
    on ? "Turn on" : "Turn off");
  if (!ok) return;
  await api("/api/switches/audit", { method: "POST", body: { on } });
  await showSwitches();
}

function showTableResult(body, good) {
  const box = clear($("sw-result"));
  box.hidden = false;
  box.className = "result" + (good ? "" : " bad");
  if (!good) {
    box.append(el("strong", { text: body.error }));
    if (body.problems && body.problems.length) box.append(el("ul", {}, ...body.problems.map((p) => el("li", { text: p }))));
    return;
  }
  if (body.tables_version !== undefined && body.audit_logged !== undefined) {
    box.append(el("strong", { text: "Published as table version " + body.tables_version + "." }), " ");
  } else {
    box.append(el("strong", { text: body.tables + " tables read; the game would take them all." }), " ");
  }
  box.append(body.changed.length ? el("span", {}, "Changed from what is served: ", el("span", { class: "mono", id: "sw-changed", text: body.changed.join(", ") }))
                                 : el("span", { text: "Nothing differs from what is served." }));
}

async function checkTables() {
  $("sw-publish").disabled = true;
  const r = await api("/api/switches/tables/check", { method: "POST", body: { folder: $("sw-folder").value }, allowError: true });
  showTableResult(r.body, r.status === 200);
  $("sw-publish").disabled = r.status !== 200;
  return r;
}

async function publishTables() {
  const check = await checkTables();
  if (check.status !== 200) return;
  const changed = check.body.changed.length ? check.body.changed.join(", ") : "nothing (the same tables again)";
  const ok = await confirmAction("Publish table version " + (switches.tables_version + 1) + "?",
    "The " + check.body.tables + " tables of " + $("sw-folder").value + " go to every player at the game's next start. Changed: " + changed + ".",
    "Publish");
  if (!ok) return;
  const r = await api("/api/switches/tables/publish", { method: "POST", body: { folder: $("sw-folder").value }, allowError: true });
  showTableResult(r.body, r.status === 200);
  $("sw-publish").disabled = true;
  await showSwitches();
}

async function showAudit(params) {
  const offset = Number(params.get("offset") || 0);
  const r = await api("/api/audit-log?limit=" + PAGE_ROWS + "&offset=" + offset);
  const what = (e) => {
    if (e.action === "audit_on") return "turned audit mode on";
    if (e.action === "audit_off") return "turned audit mode off";
    if (e.action === "publish_tables") {
      const d = e.detail;
      return "published " + d.folder + " as table version " + d.version + (d.changed && d.changed.length ? " (changed: " + d.changed.join(", ") + ")" : "");
    }
    return e.action;
  };
  fillTable($("au-rows"), [
    { title: "Time", value: (e) => e.at },
    { title: "Token id", value: (e) => e.token_id, cls: "mono" },
    { title: "From", value: (e) => e.remote, cls: "mono" },
    { title: "What", value: what },
  ], r.rows, "No change has been made through the console yet.");
  pager($("au-pager"), offset, r.rows.length, r.total, (o) => { params.set("offset", String(o)); go("audit", params); });
}

// ---- routing: #/page/arg?query ----

const PAGES = ["signin", "overview", "players", "player", "payouts", "switches", "audit"];

function go(page, params) {
  const q = params && [...params].length ? "?" + params : "";
  location.hash = "#/" + page + q;
}

function showSignIn(message) {
  dropCharts();
  $("bar").hidden = true;
  for (const p of PAGES) $("page-" + p).hidden = p !== "signin";
  $("signin-error").hidden = !message;
  $("signin-error").textContent = message || "";
  $("token").focus();
}

async function route() {
  if (!token()) { showSignIn(); return; }
  const hash = location.hash.replace(/^#\/?/, "");
  const [path, query] = hash.split("?");
  const [page, ...rest] = path.split("/");
  const name = PAGES.includes(page) && page !== "signin" ? page : "overview";
  const params = new URLSearchParams(query || "");
  try {
    if (!serverToday) {
      const s = await api("/api/session");
      serverToday = s.now.slice(0, 10);
      $("zone").textContent = "server time " + s.zone;
      $("token-id").textContent = "token " + s.token_id;
    }
    $("bar").hidden = false;
    for (const p of PAGES) $("page-" + p).hidden = p !== name;
    for (const a of document.querySelectorAll("#nav a")) a.classList.toggle("on", a.dataset.page === (name === "player" ? "players" : name));
    dropCharts();
    document.body.dataset.page = name;
    document.body.dataset.ready = "";
    if (name === "overview") await showOverview();
    if (name === "players") await showPlayers(params);
    if (name === "player") await showPlayer(decodeURIComponent(rest.join("/")));
    if (name === "payouts") await showPayouts(params);
    if (name === "switches") await showSwitches();
    if (name === "audit") await showAudit(params);
    document.body.dataset.ready = name;
  } catch (e) {
    showError(e);
  }
}

function signIn(event) {
  event.preventDefault();
  const value = $("token").value.trim();
  if (!value) return;
  sessionStorage.setItem(TOKEN_KEY, value);
  $("token").value = "";
  serverToday = "";
  if (!location.hash || location.hash === "#/signin") location.hash = "#/overview";
  else route();
}

function signOut() {
  sessionStorage.removeItem(TOKEN_KEY);
  serverToday = "";
  showSignIn();
}

document.addEventListener("DOMContentLoaded", () => {
  $("signin-form").addEventListener("submit", signIn);
  $("sign-out").addEventListener("click", signOut);
  $("player-search").addEventListener("submit", (e) => {
    e.preventDefault();
    go("players", new URLSearchParams({ q: $("player-q").value.trim() }));
  });
  $("payout-filter").addEventListener("submit", (e) => {
    e.preventDefault();
    const p = new URLSearchParams({ from: $("pf-from").value, until: $("pf-until").value });
    if ($("pf-feature").value) p.set("feature", $("pf-feature").value);
    if ($("pf-player").value.trim()) p.set("player", $("pf-player").value.trim());
    go("payouts", p);
  });
  for (const b of document.querySelectorAll(".quick button")) {
    b.addEventListener("click", () => {
      const back = Number(b.dataset.range);
      const p = new URLSearchParams();
      if (back === 1) { p.set("from", daysBefore(serverToday, 1)); p.set("until", daysBefore(serverToday, 1)); }
      else { p.set("from", daysBefore(serverToday, Math.max(0, back - 1))); p.set("until", serverToday); }
      if ($("pf-feature").value) p.set("feature", $("pf-feature").value);
      if ($("pf-player").value.trim()) p.set("player", $("pf-player").value.trim());
      go("payouts", p);
    });
  }
  $("pf-csv").addEventListener("click", () => downloadCsv().catch(showError));
  $("sw-audit").addEventListener("click", () => flipAudit().catch(showError));
  $("sw-check").addEventListener("click", () => checkTables().catch(showError));
  $("sw-publish").addEventListener("click", () => publishTables().catch(showError));
  $("sw-folder").addEventListener("input", () => { $("sw-publish").disabled = true; $("sw-result").hidden = true; });
  let resize = 0;
  window.addEventListener("resize", () => {
    clearTimeout(resize);
    resize = setTimeout(() => { if (document.body.dataset.page === "overview") route(); }, 250);
  });
  window.addEventListener("hashchange", route);
  route();
});
