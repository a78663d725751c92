INSERT INTO log_dex_events (lfue_event_type, lfue_event_time, lfue_exe_name, lfue_window_class, lfue_url_root)
VALUES ('ActiveTime', now() AT TIME ZONE 'UTC' - interval '1 hour', 'winword.exe', 'OpusApp', ''),
       ('ActiveTime', now() AT TIME ZONE 'UTC' - interval '2 hours', 'excel.exe', 'XLMAIN', '');
