-- wrk: create_task over and over, each an hour after the one before so no two
-- meet; the first hour comes from FIRST_HOUR (a run's own stretch of time).
-- Usage: TOKEN=... FIRST_HOUR=0 wrk -t1 -c1 -d3s --latency -s create_task.lua URL
-- (one thread: the hours are counted per thread)
local token = os.getenv("TOKEN") or ""
local hour = tonumber(os.getenv("FIRST_HOUR") or "0")
local counter = 0

function request()
    counter = counter + 1
    local at = os.date("!%Y-%m-%dT%H:00:00Z", 1893456000 + (hour + counter) * 3600)
    local body = string.format(
        '{"jsonrpc":"2.0","id":%d,"method":"tools/call","params":{"name":"create_task","arguments":{"title":"wrk %d","start":"%s"}}}',
        counter, counter, at)
    return wrk.format("POST", nil, {
        ["Content-Type"] = "application/json",
        ["Accept"] = "application/json, text/event-stream",
        ["Authorization"] = "Bearer " .. token,
    }, body)
end
