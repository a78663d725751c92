-- Kept event statistics. From this marker on, the script is run again on a log database that lacks
-- them. Statement triggers keep them in the transaction that loads, purges, changes or clears the
-- rows; lmr_recalculate_event_stats() rebuilds them from the tables.
CREATE INDEX IF NOT EXISTS log_dex_events_computer_name_idx ON log_dex_events (lfue_computer_name);
-- The overview's figures of the rolling summary over every event.
CREATE INDEX IF NOT EXISTS summary_dex_metrics_all_idx ON summary_dex_metrics (sument_summary_type)
  WHERE sument_entity_name = 'All';

-- Events per UTC day (NULL: events without a time) and key: 'A' all events of the day, 'C' computer
-- (domain, name), 'U' user (domain, name), 'S' user session, 'E' executable, 'R' URL root. The
-- evday_at_ columns count only "ActiveTime" events, as the analysers do.
CREATE TABLE IF NOT EXISTS log_dex_event_day_keys (
  evday_day date,
  evday_kind char(1) NOT NULL,
  evday_part1 text,
  evday_part2 text,
  evday_count bigint NOT NULL,
  evday_first timestamp,
  evday_last timestamp,
  evday_at_count bigint NOT NULL,
  evday_at_active double precision NOT NULL,
  evday_at_wait double precision NOT NULL,
  evday_at_dxr_max real,
  evday_at_dxr_min real,
  evday_at_cpu bigint NOT NULL,
  evday_at_ram bigint NOT NULL,
  evday_at_disk bigint NOT NULL,
  evday_at_net bigint NOT NULL,
  CONSTRAINT log_dex_event_day_keys_key UNIQUE NULLS NOT DISTINCT (evday_day, evday_kind, evday_part1, evday_part2)
);

-- Configurations per type ('H' for "HW", 'W' for "SW") and hash.
CREATE TABLE IF NOT EXISTS log_computer_config_counts (
  cfgcnt_kind char(1) NOT NULL,
  cfgcnt_hash text NOT NULL,
  cfgcnt_count bigint NOT NULL,
  PRIMARY KEY (cfgcnt_kind, cfgcnt_hash)
);

-- The statement that adds the events of `source` (a table or a parenthesised query with an alias)
-- to the day keys. Rows go in key order, so that two writers lock them in the same order.
CREATE OR REPLACE FUNCTION lmr_event_stats_add_sql(source text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
  SELECT format($s$
    INSERT INTO log_dex_event_day_keys AS d
     SELECT * FROM (
      SELECT day, CASE WHEN GROUPING(lfue_computer_name) = 0 THEN 'C'
                       WHEN GROUPING(lfue_username) = 0 THEN 'U'
                       WHEN GROUPING(lfue_lmr_user_session_id) = 0 THEN 'S'
                       WHEN GROUPING(lfue_exe_name) = 0 THEN 'E'
                       WHEN GROUPING(lfue_url_root) = 0 THEN 'R' ELSE 'A' END AS kind,
        COALESCE(lfue_computer_domain_name, lfue_user_domain_name, lfue_lmr_user_session_id, lfue_exe_name,
                 lfue_url_root) AS p1,
        COALESCE(lfue_computer_name, lfue_username) AS p2,
        count(*), min(lfue_event_time), max(lfue_event_time),
        count(*) FILTER (WHERE at),
        COALESCE(sum(COALESCE(lfue_active_time, 0)::double precision) FILTER (WHERE at), 0),
        COALESCE(sum(COALESCE(lfue_user_wait_time, 0)::double precision) FILTER (WHERE at), 0),
        max(COALESCE(lfue_dxr, 0)) FILTER (WHERE at), min(COALESCE(lfue_dxr, 0)) FILTER (WHERE at),
        count(*) FILTER (WHERE at AND lfue_cpu_bottleneck_detected),
        count(*) FILTER (WHERE at AND lfue_ram_bottleneck_detected),
        count(*) FILTER (WHERE at AND lfue_disk_bottleneck_detected),
        count(*) FILTER (WHERE at AND lfue_net_bottleneck_detected)
      FROM (SELECT e.lfue_event_time::date AS day, e.lfue_event_type = 'ActiveTime' AS at, e.lfue_event_time,
              e.lfue_computer_domain_name, e.lfue_computer_name, e.lfue_user_domain_name, e.lfue_username,
              e.lfue_lmr_user_session_id, e.lfue_exe_name, e.lfue_url_root, e.lfue_active_time,
              e.lfue_user_wait_time, e.lfue_dxr, e.lfue_cpu_bottleneck_detected, e.lfue_ram_bottleneck_detected,
              e.lfue_disk_bottleneck_detected, e.lfue_net_bottleneck_detected FROM %s e) ev
      GROUP BY GROUPING SETS ((day, lfue_computer_domain_name, lfue_computer_name),
                              (day, lfue_user_domain_name, lfue_username), (day, lfue_lmr_user_session_id),
                              (day, lfue_exe_name), (day, lfue_url_root), (day))
      ) g ORDER BY day, kind, p1 COLLATE "C", p2 COLLATE "C"
    ON CONFLICT ON CONSTRAINT log_dex_event_day_keys_key DO UPDATE SET
      evday_count = d.evday_count + EXCLUDED.evday_count,
      evday_first = LEAST(d.evday_first, EXCLUDED.evday_first),
      evday_last = GREATEST(d.evday_last, EXCLUDED.evday_last),
      evday_at_count = d.evday_at_count + EXCLUDED.evday_at_count,
      evday_at_active = d.evday_at_active + EXCLUDED.evday_at_active,
      evday_at_wait = d.evday_at_wait + EXCLUDED.evday_at_wait,
      evday_at_dxr_max = GREATEST(d.evday_at_dxr_max, EXCLUDED.evday_at_dxr_max),
      evday_at_dxr_min = LEAST(d.evday_at_dxr_min, EXCLUDED.evday_at_dxr_min),
      evday_at_cpu = d.evday_at_cpu + EXCLUDED.evday_at_cpu,
      evday_at_ram = d.evday_at_ram + EXCLUDED.evday_at_ram,
      evday_at_disk = d.evday_at_disk + EXCLUDED.evday_at_disk,
      evday_at_net = d.evday_at_net + EXCLUDED.evday_at_net$s$, source)
$f$;

-- Loads add their rows; purges and changes count the days they touched again from the events
-- those days keep (through the time index).
-- Hashing the keys byte-wise is much cheaper than sorting them by collation.
CREATE OR REPLACE FUNCTION lmr_event_stats_trigger() RETURNS trigger
LANGUAGE plpgsql SET work_mem = '64MB' SET enable_sort = off SET jit = off AS $$
DECLARE
  days text;
BEGIN
  IF TG_OP = 'TRUNCATE' THEN
    DELETE FROM log_dex_event_day_keys;
    RETURN NULL;
  END IF;
  IF TG_OP = 'INSERT' THEN
    EXECUTE lmr_event_stats_add_sql('new_events');
    RETURN NULL;
  END IF;
  days := CASE TG_OP WHEN 'DELETE' THEN 'SELECT lfue_event_time::date AS day FROM old_events'
          ELSE 'SELECT lfue_event_time::date AS day FROM old_events
                UNION SELECT lfue_event_time::date FROM new_events' END;
  EXECUTE format('DELETE FROM log_dex_event_day_keys
                  WHERE evday_day IN (SELECT day FROM (%1$s) d)
                     OR (evday_day IS NULL AND EXISTS (SELECT 1 FROM (%1$s) d WHERE day IS NULL))', days);
  EXECUTE lmr_event_stats_add_sql(format(
    '(SELECT e.* FROM (SELECT DISTINCT day FROM (%1$s) d WHERE day IS NOT NULL) t
        JOIN log_dex_events e ON e.lfue_event_time >= t.day AND e.lfue_event_time < t.day + 1
      UNION ALL
      SELECT e.* FROM log_dex_events e
        WHERE e.lfue_event_time IS NULL AND EXISTS (SELECT 1 FROM (%1$s) d WHERE day IS NULL))', days));
  RETURN NULL;
END $$;

CREATE OR REPLACE TRIGGER log_dex_events_stats_insert AFTER INSERT ON log_dex_events
  REFERENCING NEW TABLE AS new_events FOR EACH STATEMENT EXECUTE FUNCTION lmr_event_stats_trigger();
CREATE OR REPLACE TRIGGER log_dex_events_stats_delete AFTER DELETE ON log_dex_events
  REFERENCING OLD TABLE AS old_events FOR EACH STATEMENT EXECUTE FUNCTION lmr_event_stats_trigger();
CREATE OR REPLACE TRIGGER log_dex_events_stats_update AFTER UPDATE ON log_dex_events
  REFERENCING OLD TABLE AS old_events NEW TABLE AS new_events
  FOR EACH STATEMENT EXECUTE FUNCTION lmr_event_stats_trigger();
CREATE OR REPLACE TRIGGER log_dex_events_stats_truncate AFTER TRUNCATE ON log_dex_events
  FOR EACH STATEMENT EXECUTE FUNCTION lmr_event_stats_trigger();

CREATE OR REPLACE FUNCTION lmr_config_stats_trigger() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'TRUNCATE' THEN
    DELETE FROM log_computer_config_counts;
    RETURN NULL;
  END IF;
  IF TG_OP IN ('DELETE', 'UPDATE') THEN
    INSERT INTO log_computer_config_counts AS c
      SELECT CASE confxlog_config_type WHEN 'HW' THEN 'H' ELSE 'W' END, confxlog_config_hash, -count(*)
      FROM old_configs WHERE confxlog_config_type IN ('HW', 'SW') AND confxlog_config_hash IS NOT NULL
      GROUP BY 1, 2 ORDER BY 1, 2
    ON CONFLICT (cfgcnt_kind, cfgcnt_hash) DO UPDATE SET cfgcnt_count = c.cfgcnt_count + EXCLUDED.cfgcnt_count;
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    INSERT INTO log_computer_config_counts AS c
      SELECT CASE confxlog_config_type WHEN 'HW' THEN 'H' ELSE 'W' END, confxlog_config_hash, count(*)
      FROM new_configs WHERE confxlog_config_type IN ('HW', 'SW') AND confxlog_config_hash IS NOT NULL
      GROUP BY 1, 2 ORDER BY 1, 2
    ON CONFLICT (cfgcnt_kind, cfgcnt_hash) DO UPDATE SET cfgcnt_count = c.cfgcnt_count + EXCLUDED.cfgcnt_count;
  END IF;
  DELETE FROM log_computer_config_counts WHERE cfgcnt_count <= 0;
  RETURN NULL;
END $$;

CREATE OR REPLACE TRIGGER log_computer_config_index_stats_insert AFTER INSERT ON log_computer_config_index
  REFERENCING NEW TABLE AS new_configs FOR EACH STATEMENT EXECUTE FUNCTION lmr_config_stats_trigger();
CREATE OR REPLACE TRIGGER log_computer_config_index_stats_delete AFTER DELETE ON log_computer_config_index
  REFERENCING OLD TABLE AS old_configs FOR EACH STATEMENT EXECUTE FUNCTION lmr_config_stats_trigger();
CREATE OR REPLACE TRIGGER log_computer_config_index_stats_update AFTER UPDATE ON log_computer_config_index
  REFERENCING OLD TABLE AS old_configs NEW TABLE AS new_configs
  FOR EACH STATEMENT EXECUTE FUNCTION lmr_config_stats_trigger();
CREATE OR REPLACE TRIGGER log_computer_config_index_stats_truncate AFTER TRUNCATE ON log_computer_config_index
  FOR EACH STATEMENT EXECUTE FUNCTION lmr_config_stats_trigger();

-- Rebuilds the kept statistics from the tables; writers wait until it commits.
CREATE OR REPLACE FUNCTION lmr_recalculate_event_stats() RETURNS void
LANGUAGE plpgsql SET work_mem = '256MB' SET enable_sort = off SET jit = off AS $$
BEGIN
  LOCK TABLE log_dex_events, log_computer_config_index IN SHARE MODE;
  DELETE FROM log_dex_event_day_keys;
  DELETE FROM log_computer_config_counts;
  EXECUTE lmr_event_stats_add_sql('log_dex_events');
  INSERT INTO log_computer_config_counts
    SELECT CASE confxlog_config_type WHEN 'HW' THEN 'H' ELSE 'W' END, confxlog_config_hash, count(*)
    FROM log_computer_config_index
    WHERE confxlog_config_type IN ('HW', 'SW') AND confxlog_config_hash IS NOT NULL GROUP BY 1, 2;
END $$;

SELECT lmr_recalculate_event_stats();
