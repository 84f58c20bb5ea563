DO $$
BEGIN
    RAISE NOTICE 'one; two';
END
$$;

DO LANGUAGE plpgsql $do$
DECLARE
    i int := 0;
BEGIN
    WHILE i < 3 LOOP
        i := i + 1;
    END LOOP;
    PERFORM pg_sleep(0);
END $do$;
DO $$ BEGIN PERFORM 1; END $$; DO $x$ BEGIN PERFORM 2; END $x$;
BEGIN;
CREATE TEMP TABLE scratch (v text);
INSERT INTO scratch VALUES ('in a transaction');
COMMIT;
BEGIN ISOLATION LEVEL SERIALIZABLE; ROLLBACK;
