-- Function and procedure bodies in every form PostgreSQL takes.
CREATE TABLE counters (id int PRIMARY KEY, n int NOT NULL DEFAULT 0);

CREATE FUNCTION add_one(i int) RETURNS int AS $$
BEGIN
    RETURN i + 1;
END;
$$ LANGUAGE plpgsql;

CREATE OR REPLACE FUNCTION bump(who int) RETURNS int
LANGUAGE plpgsql AS $body$
DECLARE
    result int;
BEGIN
    -- a comment inside the body; with a ';'
    UPDATE counters SET n = n + 1 WHERE id = who RETURNING n INTO result;
    IF result IS NULL THEN
        INSERT INTO counters VALUES (who, 1);
        result := 1;
    END IF;
    RAISE NOTICE 'counter % is now %; done', who, result;
    RETURN result;
END;
$body$;

CREATE FUNCTION nested_tags() RETURNS text AS $outer$
BEGIN
    RETURN $inner$ a $$ b ; c $inner$ || $$;$$;
END
$outer$ LANGUAGE plpgsql;

CREATE FUNCTION atomic_add(a int, b int) RETURNS int
    LANGUAGE sql
    BEGIN ATOMIC
        SELECT a + b;
    END;

CREATE OR REPLACE FUNCTION atomic_case(a int) RETURNS text
LANGUAGE sql
BEGIN ATOMIC
    SELECT CASE WHEN a > 0 THEN 'pos;' ELSE 'neg' END;
    SELECT 'second';
END;

CREATE PROCEDURE reset_counters()
LANGUAGE sql
BEGIN ATOMIC
    DELETE FROM counters;
END;

CREATE OR REPLACE PROCEDURE fill(k int) LANGUAGE plpgsql AS '
BEGIN
    INSERT INTO counters VALUES (k, 0) ON CONFLICT DO NOTHING;
END;
';

CREATE FUNCTION tagged$name(i int) RETURNS int AS $f$ SELECT i $f$ LANGUAGE sql;

SELECT add_one(1), bump(7), nested_tags(), atomic_add(2, 3), atomic_case(1);
CALL fill(3); CALL reset_counters();
