--
-- PostgreSQL database dump
--


-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: archive_abnormal; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.archive_abnormal (
    instrument bigint NOT NULL,
    archive integer NOT NULL,
    at bigint NOT NULL,
    seq integer NOT NULL,
    "№ записи" bigint,
    "Время начала НС" timestamp without time zone,
    "Время снятия НС" timestamp without time zone,
    "Номер НС" text
);


--
-- Name: archive_doser; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.archive_doser (
    instrument bigint NOT NULL,
    archive integer NOT NULL,
    at bigint NOT NULL,
    seq integer NOT NULL,
    "№ записи" bigint,
    "Индекс дозатора" bigint,
    "Время старта дозирования" timestamp without time zone,
    "Время окончания дозирования" timestamp without time zone,
    "Время дозирования" bigint,
    "Значение заданной дозы, м3" double precision,
    "Значение измеренной дозы, м3" double precision
);


--
-- Name: archive_failure; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.archive_failure (
    instrument bigint NOT NULL,
    archive integer NOT NULL,
    at bigint NOT NULL,
    seq integer NOT NULL,
    "№ записи" bigint,
    "Время начала отказа" timestamp without time zone,
    "Время снятия отказа" timestamp without time zone,
    "Отказ" text
);


--
-- Name: archive_free_period; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.archive_free_period (
    instrument bigint NOT NULL,
    archive integer NOT NULL,
    at bigint NOT NULL,
    seq integer NOT NULL,
    "№ записи" bigint,
    "Дата/Время" timestamp without time zone,
    "Флаги общих НС" bigint,
    "Флаги отказов" bigint,
    "Vplus(1k). м3" double precision,
    "Vminus(1k). м3" double precision,
    "Флаги НС(1k)" bigint,
    "Vplus(2k). м3" double precision,
    "Vminus(2k). м3" double precision,
    "Флаги НС(2k)" bigint,
    "Vplus(3k). м3" double precision,
    "Vminus(3k). м3" double precision,
    "Флаги НС(3k)" bigint,
    "Vplus(4k). м3" double precision,
    "Vminus(4k). м3" double precision,
    "Флаги НС(4k)" bigint
);


--
-- Name: archive_mode_change; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.archive_mode_change (
    instrument bigint NOT NULL,
    archive integer NOT NULL,
    at bigint NOT NULL,
    seq integer NOT NULL,
    "№ записи" bigint,
    "Время смены" timestamp without time zone,
    "Режим" text
);


--
-- Name: archive_temperature; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.archive_temperature (
    instrument bigint NOT NULL,
    archive integer NOT NULL,
    at bigint NOT NULL,
    seq integer NOT NULL,
    "№ записи" bigint,
    "Дата/время" timestamp without time zone,
    "Tпр" bigint,
    "Флаги НС" bigint,
    "tср, °C" double precision,
    "tмин, °C" double precision,
    "tмакс, °C" double precision
);


--
-- Name: archive_totals; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.archive_totals (
    instrument bigint NOT NULL,
    archive integer NOT NULL,
    at bigint NOT NULL,
    seq integer NOT NULL,
    "№ записи" bigint,
    "Дата/Время" timestamp without time zone,
    "Флаги общих НС" bigint,
    "Флаги отказов" bigint,
    "Vplus(1k). м3" double precision,
    "Vminus(1k). м3" double precision,
    "Тотк(1k)" bigint,
    "Флаги НС(1k)" bigint,
    "Vplus(2k). м3" double precision,
    "Vminus(2k). м3" double precision,
    "Тотк(2k)" bigint,
    "Флаги НС(2k)" bigint,
    "Vplus(3k). м3" double precision,
    "Vminus(3k). м3" double precision,
    "Тотк(3k)" bigint,
    "Флаги НС(3k)" bigint,
    "Vplus(4k). м3" double precision,
    "Vminus(4k). м3" double precision,
    "Тотк(4k)" bigint,
    "Флаги НС(4k)" bigint
);


--
-- Name: instruments; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.instruments (
    id bigint NOT NULL,
    identification text NOT NULL,
    first_seen timestamp without time zone NOT NULL
);


--
-- Name: instruments_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

CREATE SEQUENCE public.instruments_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;


--
-- Name: instruments_id_seq; Type: SEQUENCE OWNED BY; Schema: public; Owner: -
--

ALTER SEQUENCE public.instruments_id_seq OWNED BY public.instruments.id;


--
-- Name: runs; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.runs (
    id bigint NOT NULL,
    started timestamp without time zone NOT NULL,
    ended timestamp without time zone,
    instrument bigint,
    identification text,
    port text,
    address integer,
    archive integer,
    asked_from timestamp without time zone,
    asked_to timestamp without time zone,
    read_from timestamp without time zone,
    read_to timestamp without time zone,
    rows_stored bigint DEFAULT 0 NOT NULL,
    outcome text NOT NULL,
    error text
);


--
-- Name: runs_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

CREATE SEQUENCE public.runs_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;


--
-- Name: runs_id_seq; Type: SEQUENCE OWNED BY; Schema: public; Owner: -
--

ALTER SEQUENCE public.runs_id_seq OWNED BY public.runs.id;


--
-- Name: schema_version; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.schema_version (
    version integer NOT NULL
);


--
-- Name: instruments id; Type: DEFAULT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.instruments ALTER COLUMN id SET DEFAULT nextval('public.instruments_id_seq'::regclass);


--
-- Name: runs id; Type: DEFAULT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.runs ALTER COLUMN id SET DEFAULT nextval('public.runs_id_seq'::regclass);


--
-- Data for Name: archive_abnormal; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.archive_abnormal VALUES (1, 10, 1797466677, 276, 276, '2026-12-17 00:17:57', '2026-12-17 00:35:55', 'ниже нижней уставки');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797472209, 277, 277, '2026-12-17 01:50:09', '2026-12-17 02:30:19', 'превышение максимальной частоты');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797477264, 278, 278, '2026-12-17 03:14:24', '2026-12-17 03:28:49', 'ошибка оператора в 3 луче');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797482722, 279, 279, '2026-12-17 04:45:22', '2026-12-17 05:20:45', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797487418, 280, 280, '2026-12-17 06:03:38', '2026-12-17 06:07:17', 'ошибка оператора в 2 луче');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797492551, 281, 281, '2026-12-17 07:29:11', '2026-12-17 08:08:23', 'выше верхней уставки');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797498350, 282, 282, '2026-12-17 09:05:50', '2026-12-17 09:21:41', 'пропажа питания');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797504329, 283, 283, '2026-12-17 10:45:29', '2026-12-17 10:50:59', 'превышение максимальной частоты');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797508642, 284, 284, '2026-12-17 11:57:22', '2026-12-17 12:24:45', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797514285, 285, 285, '2026-12-17 13:31:25', '2026-12-17 13:52:51', 'ошибка оператора в 4 луче');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797519639, 286, 286, '2026-12-17 15:00:39', '2026-12-17 15:41:19', 'выше верхнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797530655, 288, 288, '2026-12-17 18:04:15', '2026-12-17 18:08:31', 'превышение максимального расхода');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797536063, 289, 289, '2026-12-17 19:34:23', '2026-12-17 19:58:47', 'ошибка оператора в 2 луче');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797542399, 290, 290, '2026-12-17 21:19:59', '2026-12-17 21:49:59', 'выше верхнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797546397, 291, 291, '2026-12-17 22:26:37', '2026-12-17 23:13:15', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797552409, 292, 292, '2026-12-18 00:06:49', '2026-12-18 00:53:39', 'превышение максимальной частоты');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797558474, 293, 293, '2026-12-18 01:47:54', '2026-12-18 02:15:49', 'ошибка оператора в 3 луче');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797563414, 294, 294, '2026-12-18 03:10:14', '2026-12-18 03:40:29', 'превышение максимальной частоты');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797567871, 295, 295, '2026-12-18 04:24:31', '2026-12-18 04:59:03', 'выше верхнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797573616, 296, 296, '2026-12-18 06:00:16', '2026-12-18 06:30:33', 'выше верхнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797579442, 297, 297, '2026-12-18 07:37:22', '2026-12-18 08:04:45', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797584437, 298, 298, '2026-12-18 09:00:37', '2026-12-18 09:11:15', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 10, 1797590503, 299, 299, '2026-12-18 10:41:43', '1970-01-01 00:00:00', '-');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797471805, 97, 97, '2026-12-17 01:43:25', '2026-12-17 02:16:51', 'ошибка оператора в 4 луче');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797476683, 98, 98, '2026-12-17 03:04:43', '2026-12-17 03:39:27', 'идет набор времени инерции');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797482672, 99, 99, '2026-12-17 04:44:32', '2026-12-17 04:59:05', 'ниже нижнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797487365, 100, 100, '2026-12-17 06:02:45', '2026-12-17 06:15:31', 'превышение максимального расхода');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797493721, 101, 101, '2026-12-17 07:48:41', '2026-12-17 08:37:23', 'выше верхней уставки');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797497760, 102, 102, '2026-12-17 08:56:00', '2026-12-17 09:42:01', 'пропажа питания');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797509685, 104, 104, '2026-12-17 12:14:45', '2026-12-17 12:19:31', 'превышение максимального расхода');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797514428, 105, 105, '2026-12-17 13:33:48', '2026-12-17 13:57:37', 'нет УЗС в канале');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797520764, 106, 106, '2026-12-17 15:19:24', '2026-12-17 15:38:49', 'ошибка оператора в 3 луче');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797524447, 107, 107, '2026-12-17 16:20:47', '2026-12-17 17:01:35', 'ниже нижнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797531334, 108, 108, '2026-12-17 18:15:34', '2026-12-17 18:51:09', 'нет УЗС во 2 луче');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797536880, 109, 109, '2026-12-17 19:48:00', '2026-12-17 20:06:01', 'пропажа питания');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797541530, 110, 110, '2026-12-17 21:05:30', '2026-12-17 21:51:01', 'пропажа питания');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797547577, 111, 111, '2026-12-17 22:46:17', '2026-12-17 23:32:35', 'ниже нижнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797551519, 112, 112, '2026-12-17 23:51:59', '2026-12-18 00:23:59', 'выше верхнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797557333, 113, 113, '2026-12-18 01:28:53', '2026-12-18 01:47:47', 'ошибка оператора в 2 луче');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797562447, 114, 114, '2026-12-18 02:54:07', '2026-12-18 03:18:15', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797568931, 115, 115, '2026-12-18 04:42:11', '2026-12-18 04:44:23', 'выше верхней уставки');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797574205, 116, 116, '2026-12-18 06:10:05', '2026-12-18 06:40:11', 'нет УЗС в 3 луче');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797580072, 117, 117, '2026-12-18 07:47:52', '2026-12-18 08:35:45', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797584177, 118, 118, '2026-12-18 08:56:17', '2026-12-18 09:32:35', 'ниже нижнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 11, 1797589652, 119, 119, '2026-12-18 10:27:32', '1970-01-01 00:00:00', '-');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797465769, 36, 36, '2026-12-17 00:02:49', '2026-12-17 00:15:39', 'превышение максимальной частоты');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797470529, 37, 37, '2026-12-17 01:22:09', '2026-12-17 01:34:19', 'превышение максимальной частоты');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797477568, 38, 38, '2026-12-17 03:19:28', '2026-12-17 04:08:57', 'идет набор времени инерции');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797482001, 39, 39, '2026-12-17 04:33:21', '2026-12-17 05:06:43', 'нет УЗС во 4 луче');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797488250, 40, 40, '2026-12-17 06:17:30', '2026-12-17 06:35:01', 'пропажа питания');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797493280, 41, 41, '2026-12-17 07:41:20', '2026-12-17 08:02:41', 'пропажа питания');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797498595, 42, 42, '2026-12-17 09:09:55', '2026-12-17 09:29:51', 'ошибка оператора в 4 луче');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797503004, 43, 43, '2026-12-17 10:23:24', '2026-12-17 10:56:49', 'ошибка оператора в 3 луче');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797508881, 44, 44, '2026-12-17 12:01:21', '2026-12-17 12:12:43', 'нет УЗС во 4 луче');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797514640, 45, 45, '2026-12-17 13:37:20', '2026-12-17 14:04:41', 'пропажа питания');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797520756, 46, 46, '2026-12-17 15:19:16', '2026-12-17 16:08:33', 'выше верхнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797524631, 47, 47, '2026-12-17 16:23:51', '2026-12-17 17:07:43', 'нет УЗС во 4 луче');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797530135, 48, 48, '2026-12-17 17:55:35', '2026-12-17 18:01:11', 'нет УЗС в 3 луче');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797535625, 49, 49, '2026-12-17 19:27:05', '2026-12-17 19:44:11', 'нет УЗС в 3 луче');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797540777, 50, 50, '2026-12-17 20:52:57', '2026-12-17 21:25:55', 'ниже нижней уставки');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797547743, 51, 51, '2026-12-17 22:49:03', '2026-12-17 22:58:07', 'нет УЗС в канале');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797552323, 52, 52, '2026-12-18 00:05:23', '2026-12-18 00:10:47', 'ошибка оператора в 2 луче');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797557997, 53, 53, '2026-12-18 01:39:57', '2026-12-18 01:49:55', 'ниже нижней уставки');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797563067, 54, 54, '2026-12-18 03:04:27', '2026-12-18 03:38:55', 'ниже нижней уставки');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797568785, 55, 55, '2026-12-18 04:39:45', '2026-12-18 05:19:31', 'превышение максимального расхода');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797573203, 56, 56, '2026-12-18 05:53:23', '2026-12-18 06:16:47', 'ошибка оператора в 2 луче');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797585063, 58, 58, '2026-12-18 09:11:03', '2026-12-18 09:22:07', 'нет УЗС в канале');
INSERT INTO public.archive_abnormal VALUES (1, 12, 1797590857, 59, 59, '2026-12-18 10:47:37', '1970-01-01 00:00:00', '-');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797488345, 0, 0, '2026-12-17 06:19:05', '2026-12-17 07:08:11', 'нет УЗС в 3 луче');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797492369, 1, 1, '2026-12-17 07:26:09', '2026-12-17 07:52:19', 'превышение максимальной частоты');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797497853, 2, 2, '2026-12-17 08:57:33', '2026-12-17 09:05:07', 'нет УЗС в канале');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797503013, 3, 3, '2026-12-17 10:23:33', '2026-12-17 10:57:07', 'нет УЗС в канале');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797509528, 4, 4, '2026-12-17 12:12:08', '2026-12-17 12:34:17', 'ошибка оператора в 2 луче');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797514632, 5, 5, '2026-12-17 13:37:12', '2026-12-17 14:04:25', 'ниже нижней уставки');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797519541, 6, 6, '2026-12-17 14:59:01', '2026-12-17 15:38:03', 'выше верхнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797524918, 7, 7, '2026-12-17 16:28:38', '2026-12-17 16:57:17', 'ошибка оператора в 2 луче');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797530487, 8, 8, '2026-12-17 18:01:27', '2026-12-17 18:02:55', 'ниже нижней уставки');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797536267, 9, 9, '2026-12-17 19:37:47', '2026-12-17 19:55:35', 'ниже нижнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797541398, 10, 10, '2026-12-17 21:03:18', '2026-12-17 21:46:37', 'нет УЗС в канале');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797553193, 12, 12, '2026-12-18 00:19:53', '2026-12-18 00:59:47', 'ошибка оператора в 2 луче');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797557767, 13, 13, '2026-12-18 01:36:07', '2026-12-18 01:52:15', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797563084, 14, 14, '2026-12-18 03:04:44', '2026-12-18 03:49:29', 'превышение максимальной частоты');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797568732, 15, 15, '2026-12-18 04:38:52', '2026-12-18 05:27:45', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797573449, 16, 16, '2026-12-18 05:57:29', '2026-12-18 06:14:59', 'превышение максимальной частоты');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797579135, 17, 17, '2026-12-18 07:32:15', '2026-12-18 08:04:31', 'превышение максимального расхода');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797584032, 18, 18, '2026-12-18 08:53:52', '2026-12-18 09:17:45', 'ошибка оператора в канале');
INSERT INTO public.archive_abnormal VALUES (1, 13, 1797589842, 19, 19, '2026-12-18 10:30:42', '1970-01-01 00:00:00', '-');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797465767, 26, 26, '2026-12-17 00:02:47', '2026-12-17 00:05:35', 'ошибка на дискретном выходе 0');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797471394, 27, 27, '2026-12-17 01:36:34', '2026-12-17 01:43:09', 'ошибка на дискретном выходе 2');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797475835, 28, 28, '2026-12-17 02:50:35', '2026-12-17 03:11:11', 'ошибка токового выхода 1 - больше верхнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797482810, 29, 29, '2026-12-17 04:46:50', '2026-12-17 05:03:41', 'ошибка токового выхода 2 - меньше нижнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797487098, 30, 30, '2026-12-17 05:58:18', '2026-12-17 06:46:37', 'ошибка на дискретном выходе 0');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797492733, 31, 31, '2026-12-17 07:32:13', '2026-12-17 07:44:27', 'ошибка на дискретном выходе 6');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797498083, 32, 32, '2026-12-17 09:01:23', '2026-12-17 09:02:47', 'ошибка на дискретном выходе 2');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797503126, 33, 33, '2026-12-17 10:25:26', '2026-12-17 11:10:53', 'ошибка на дискретном выходе 6');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797514539, 35, 35, '2026-12-17 13:35:39', '2026-12-17 13:41:19', 'ошибка на дискретном выходе 7');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797519919, 36, 36, '2026-12-17 15:05:19', '2026-12-17 15:20:39', 'ошибка на дискретном выходе 2');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797525547, 37, 37, '2026-12-17 16:39:07', '2026-12-17 16:58:15', 'ошибка на дискретном выходе 1');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797531365, 38, 38, '2026-12-17 18:16:05', '2026-12-17 19:02:11', 'ошибка токового выхода 1 - меньше нижнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797536831, 39, 39, '2026-12-17 19:47:11', '2026-12-17 20:04:23', 'ошибка на дискретном выходе 2');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797541963, 40, 40, '2026-12-17 21:12:43', '2026-12-17 21:55:27', 'ошибка на дискретном выходе 5');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797547216, 41, 41, '2026-12-17 22:40:16', '2026-12-17 23:00:33', 'ошибка токового выхода 1 - больше верхнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797553101, 42, 42, '2026-12-18 00:18:21', '2026-12-18 00:56:43', 'ошибка на дискретном выходе 1');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797557658, 43, 43, '2026-12-18 01:34:18', '2026-12-18 01:38:37', 'ошибка на дискретном выходе 0');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797562975, 44, 44, '2026-12-18 03:02:55', '2026-12-18 03:35:51', 'ошибка на дискретном выходе 0');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797569183, 45, 45, '2026-12-18 04:46:23', '2026-12-18 05:22:47', 'ошибка на дискретном выходе 7');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797574085, 46, 46, '2026-12-18 06:08:05', '2026-12-18 06:36:11', 'ошибка токового выхода 2 - меньше нижнего порога');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797579160, 47, 47, '2026-12-18 07:32:40', '2026-12-18 07:45:21', 'ошибка на дискретном выходе 8');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797584624, 48, 48, '2026-12-18 09:03:44', '2026-12-18 09:17:29', 'ошибка на дискретном выходе 6');
INSERT INTO public.archive_abnormal VALUES (1, 14, 1797590318, 49, 49, '2026-12-18 10:38:38', '1970-01-01 00:00:00', '-');


--
-- Data for Name: archive_doser; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.archive_doser VALUES (1, 6, 1797465622, 31, 31, 3, '2026-12-17 00:00:22', '2026-12-17 00:17:15', 1013, 3, 2.9976000785827637);
INSERT INTO public.archive_doser VALUES (1, 6, 1797479534, 32, 32, 7, '2026-12-17 03:52:14', '2026-12-17 03:55:59', 225, 2, 1.9991999864578247);
INSERT INTO public.archive_doser VALUES (1, 6, 1797494364, 33, 33, 8, '2026-12-17 07:59:24', '2026-12-17 08:15:19', 955, 1, 0.9991999864578247);
INSERT INTO public.archive_doser VALUES (1, 6, 1797522678, 35, 35, 5, '2026-12-17 15:51:18', '2026-12-17 15:54:07', 169, 1, 1.0008000135421753);
INSERT INTO public.archive_doser VALUES (1, 6, 1797537527, 36, 36, 1, '2026-12-17 19:58:47', '2026-12-17 20:04:05', 318, 0.5, 0.5009999871253967);
INSERT INTO public.archive_doser VALUES (1, 6, 1797551563, 37, 37, 3, '2026-12-17 23:52:43', '2026-12-18 00:01:57', 554, 1.5, 1.503000020980835);
INSERT INTO public.archive_doser VALUES (1, 6, 1797566424, 38, 38, 8, '2026-12-18 04:00:24', '2026-12-18 04:07:19', 415, 1, 1.0016000270843506);
INSERT INTO public.archive_doser VALUES (1, 6, 1797580351, 39, 39, 6, '2026-12-18 07:52:31', '2026-12-18 07:56:33', 242, 1.5, 1.5);
INSERT INTO public.archive_doser VALUES (1, 7, 1797479728, 17, 17, 9, '2026-12-17 03:55:28', '2026-12-17 04:12:27', 1019, 3, 3.001199722290039);
INSERT INTO public.archive_doser VALUES (1, 7, 1797493830, 18, 18, 8, '2026-12-17 07:50:30', '2026-12-17 08:02:31', 721, 1, 1.0011999607086182);
INSERT INTO public.archive_doser VALUES (1, 7, 1797508445, 19, 19, 7, '2026-12-17 11:54:05', '2026-12-17 12:09:41', 936, 0.5, 0.4991999864578247);
INSERT INTO public.archive_doser VALUES (1, 7, 1797522745, 20, 20, 3, '2026-12-17 15:52:25', '2026-12-17 16:01:21', 536, 1.5, 1.4975999593734741);
INSERT INTO public.archive_doser VALUES (1, 7, 1797537378, 21, 21, 2, '2026-12-17 19:56:18', '2026-12-17 20:09:07', 769, 1, 0.9980000257492065);
INSERT INTO public.archive_doser VALUES (1, 7, 1797551899, 22, 22, 9, '2026-12-17 23:58:19', '2026-12-18 00:03:09', 290, 1.5, 1.4975999593734741);
INSERT INTO public.archive_doser VALUES (1, 7, 1797566052, 23, 23, 2, '2026-12-18 03:54:12', '2026-12-18 04:04:55', 643, 1, 0.9995999932289124);
INSERT INTO public.archive_doser VALUES (1, 7, 1797580466, 24, 24, 4, '2026-12-18 07:54:26', '2026-12-18 08:00:23', 357, 2, 2.0016000270843506);
INSERT INTO public.archive_doser VALUES (1, 8, 1797479459, 4, 4, 4, '2026-12-17 03:50:59', '2026-12-17 03:53:29', 150, 0.5, 0.5004000067710876);
INSERT INTO public.archive_doser VALUES (1, 8, 1797494396, 5, 5, 4, '2026-12-17 07:59:56', '2026-12-17 08:16:23', 987, 2, 1.9983999729156494);
INSERT INTO public.archive_doser VALUES (1, 8, 1797508723, 6, 6, 6, '2026-12-17 11:58:43', '2026-12-17 12:03:57', 314, 1.5, 1.5024000406265259);
INSERT INTO public.archive_doser VALUES (1, 8, 1797522772, 7, 7, 6, '2026-12-17 15:52:52', '2026-12-17 16:07:15', 863, 3, 3.0035998821258545);
INSERT INTO public.archive_doser VALUES (1, 8, 1797537549, 8, 8, 8, '2026-12-17 19:59:09', '2026-12-17 20:09:49', 640, 2.5, 2.500999927520752);
INSERT INTO public.archive_doser VALUES (1, 8, 1797551832, 9, 9, 8, '2026-12-17 23:57:12', '2026-12-18 00:05:55', 523, 1, 0.9987999796867371);
INSERT INTO public.archive_doser VALUES (1, 8, 1797566252, 10, 10, 4, '2026-12-18 03:57:32', '2026-12-18 04:11:35', 843, 2, 1.9967999458312988);
INSERT INTO public.archive_doser VALUES (1, 9, 1797522934, 0, 0, 9, '2026-12-17 15:55:34', '2026-12-17 16:02:39', 425, 3, 3.0048000812530518);
INSERT INTO public.archive_doser VALUES (1, 9, 1797537320, 1, 1, 4, '2026-12-17 19:55:20', '2026-12-17 20:02:11', 411, 2, 2);
INSERT INTO public.archive_doser VALUES (1, 9, 1797551595, 2, 2, 5, '2026-12-17 23:53:15', '2026-12-17 23:58:01', 286, 2.5, 2.499000072479248);
INSERT INTO public.archive_doser VALUES (1, 9, 1797566051, 3, 3, 1, '2026-12-18 03:54:11', '2026-12-18 04:04:53', 642, 0.5, 0.5008000135421753);
INSERT INTO public.archive_doser VALUES (1, 9, 1797580423, 4, 4, 3, '2026-12-18 07:53:43', '2026-12-18 08:08:57', 914, 1.5, 1.4988000392913818);


--
-- Data for Name: archive_failure; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.archive_failure VALUES (1, 15, 1797466559, 21, 21, '2026-12-17 00:15:59', '2026-12-17 00:21:59', 'сбой fram');
INSERT INTO public.archive_failure VALUES (1, 15, 1797471317, 22, 22, '2026-12-17 01:35:17', '2026-12-17 01:50:35', 'сбой связи с первичником');
INSERT INTO public.archive_failure VALUES (1, 15, 1797477154, 23, 23, '2026-12-17 03:12:34', '2026-12-17 03:15:09', 'сбой часов');
INSERT INTO public.archive_failure VALUES (1, 15, 1797481498, 24, 24, '2026-12-17 04:24:58', '2026-12-17 04:49:57', 'сбой часов');
INSERT INTO public.archive_failure VALUES (1, 15, 1797487856, 25, 25, '2026-12-17 06:10:56', '2026-12-17 06:21:53', 'сбой flash');
INSERT INTO public.archive_failure VALUES (1, 15, 1797492704, 26, 26, '2026-12-17 07:31:44', '2026-12-17 07:43:29', 'сбой flash');
INSERT INTO public.archive_failure VALUES (1, 15, 1797498766, 27, 27, '2026-12-17 09:12:46', '2026-12-17 09:35:33', 'сбой часов');
INSERT INTO public.archive_failure VALUES (1, 15, 1797504567, 28, 28, '2026-12-17 10:49:27', '2026-12-17 11:18:55', 'сбой fram');
INSERT INTO public.archive_failure VALUES (1, 15, 1797508548, 29, 29, '2026-12-17 11:55:48', '2026-12-17 12:11:37', 'сбой flash');
INSERT INTO public.archive_failure VALUES (1, 15, 1797514376, 30, 30, '2026-12-17 13:32:56', '2026-12-17 13:35:53', 'сбой flash');
INSERT INTO public.archive_failure VALUES (1, 15, 1797519531, 31, 31, '2026-12-17 14:58:51', '2026-12-17 15:07:43', 'сбой fram');
INSERT INTO public.archive_failure VALUES (1, 15, 1797526122, 32, 32, '2026-12-17 16:48:42', '2026-12-17 17:07:25', 'сбой часов');
INSERT INTO public.archive_failure VALUES (1, 15, 1797531137, 33, 33, '2026-12-17 18:12:17', '2026-12-17 18:34:35', 'сбой связи с первичником');
INSERT INTO public.archive_failure VALUES (1, 15, 1797542226, 35, 35, '2026-12-17 21:17:06', '2026-12-17 21:34:13', 'сбой часов');
INSERT INTO public.archive_failure VALUES (1, 15, 1797547468, 36, 36, '2026-12-17 22:44:28', '2026-12-17 23:18:57', 'сбой flash');
INSERT INTO public.archive_failure VALUES (1, 15, 1797551570, 37, 37, '2026-12-17 23:52:50', '2026-12-18 00:25:41', 'сбой часов');
INSERT INTO public.archive_failure VALUES (1, 15, 1797557341, 38, 38, '2026-12-18 01:29:01', '2026-12-18 01:38:03', 'сбой связи с первичником');
INSERT INTO public.archive_failure VALUES (1, 15, 1797563303, 39, 39, '2026-12-18 03:08:23', '2026-12-18 03:36:47', 'сбой fram');
INSERT INTO public.archive_failure VALUES (1, 15, 1797568828, 40, 40, '2026-12-18 04:40:28', '2026-12-18 05:30:57', 'сбой flash');
INSERT INTO public.archive_failure VALUES (1, 15, 1797573230, 41, 41, '2026-12-18 05:53:50', '2026-12-18 06:27:41', 'сбой часов');
INSERT INTO public.archive_failure VALUES (1, 15, 1797579143, 42, 42, '2026-12-18 07:32:23', '2026-12-18 08:04:47', 'сбой fram');
INSERT INTO public.archive_failure VALUES (1, 15, 1797584386, 43, 43, '2026-12-18 08:59:46', '2026-12-18 09:29:33', 'сбой часов');
INSERT INTO public.archive_failure VALUES (1, 15, 1797590640, 44, 44, '2026-12-18 10:44:00', '1970-01-01 00:00:00', '-');


--
-- Data for Name: archive_free_period; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: archive_mode_change; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.archive_mode_change VALUES (1, 16, 1797486629, 395, 395, '2026-12-17 05:50:29', 'Настройка');
INSERT INTO public.archive_mode_change VALUES (1, 16, 1797508229, 396, 396, '2026-12-17 11:50:29', 'Работа');
INSERT INTO public.archive_mode_change VALUES (1, 16, 1797529829, 397, 397, '2026-12-17 17:50:29', 'Тест');
INSERT INTO public.archive_mode_change VALUES (1, 16, 1797551429, 398, 398, '2026-12-17 23:50:29', 'Работа');
INSERT INTO public.archive_mode_change VALUES (1, 16, 1797573029, 399, 399, '2026-12-18 05:50:29', 'Сервис');


--
-- Data for Name: archive_temperature; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.archive_temperature VALUES (1, 4, 1797465600, 0, NULL, '2026-12-17 00:00:00', 3600, 0, 18.3700008392334, 17.670000076293945, 18.8700008392334);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797469200, 0, NULL, '2026-12-17 01:00:00', 3600, 0, 19.59645652770996, 19.09645652770996, 20.09645652770996);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797472800, 0, NULL, '2026-12-17 02:00:00', 3600, 0, 20.239999771118164, 20.03999900817871, 20.940000534057617);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797476400, 0, NULL, '2026-12-17 03:00:00', 3600, 0, 20.341320037841797, 20.04132080078125, 20.841320037841797);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797480000, 0, NULL, '2026-12-17 04:00:00', 3600, 0, 21.388076782226562, 20.888076782226562, 22.088077545166016);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797483600, 0, NULL, '2026-12-17 05:00:00', 3600, 0, 21.02777671813965, 20.427776336669922, 21.627777099609375);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797487200, 0, NULL, '2026-12-17 06:00:00', 3600, 0, 21.399999618530273, 21.100000381469727, 21.69999885559082);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797490800, 0, NULL, '2026-12-17 07:00:00', 3600, 0, 21.86777687072754, 21.067777633666992, 22.36777687072754);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797494400, 0, NULL, '2026-12-17 08:00:00', 3600, 0, 21.588075637817383, 20.88807487487793, 22.288076400756836);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797498000, 0, NULL, '2026-12-17 09:00:00', 3600, 0, 20.92131996154785, 20.42131996154785, 21.2213191986084);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797501600, 0, NULL, '2026-12-17 10:00:00', 3600, 0, 19.860000610351562, 19.060001373291016, 20.260000228881836);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797505200, 0, NULL, '2026-12-17 11:00:00', 3600, 0, 19.106456756591797, 18.80645751953125, 19.706457138061523);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797508800, 0, NULL, '2026-12-17 12:00:00', 3600, 0, 18.979999542236328, 18.3799991607666, 19.579999923706055);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797512400, 0, NULL, '2026-12-17 13:00:00', 3600, 0, 17.56354331970215, 17.363542556762695, 18.2635440826416);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797516000, 0, NULL, '2026-12-17 14:00:00', 3600, 0, 16.579999923706055, 15.779999732971191, 17.18000030517578);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797519600, 0, NULL, '2026-12-17 15:00:00', 3600, 0, 16.358678817749023, 15.758678436279297, 16.95867919921875);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797523200, 0, NULL, '2026-12-17 16:00:00', 3600, 0, 16.121923446655273, 15.921923637390137, 16.621923446655273);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797526800, 0, NULL, '2026-12-17 17:00:00', 3600, 0, 15.912222862243652, 15.512223243713379, 16.312223434448242);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797530400, 0, NULL, '2026-12-17 18:00:00', 3600, 0, 15.079999923706055, 14.479999542236328, 15.680000305175781);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797534000, 0, NULL, '2026-12-17 19:00:00', 3600, 0, 15.95222282409668, 15.552223205566406, 16.252222061157227);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797537600, 0, NULL, '2026-12-17 20:00:00', 3600, 0, 15.4119234085083, 14.711923599243164, 15.811923027038574);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797541200, 0, NULL, '2026-12-17 21:00:00', 3600, 0, 16.59868049621582, 16.198680877685547, 17.09868049621582);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797544800, 0, NULL, '2026-12-17 22:00:00', 3600, 0, 17.1200008392334, 16.82000160217285, 17.6200008392334);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797548400, 0, NULL, '2026-12-17 23:00:00', 3600, 0, 17.56354331970215, 17.2635440826416, 18.2635440826416);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797552000, 0, NULL, '2026-12-18 00:00:00', 3600, 0, 18.030000686645508, 17.530000686645508, 18.630001068115234);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797555600, 0, NULL, '2026-12-18 01:00:00', 3600, 0, 18.816457748413086, 18.316457748413086, 19.51645851135254);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797559200, 0, NULL, '2026-12-18 02:00:00', 3600, 0, 20.020000457763672, 19.6200008392334, 20.520000457763672);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797562800, 0, NULL, '2026-12-18 03:00:00', 3600, 0, 20.88132095336914, 20.681320190429688, 21.281320571899414);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797566400, 0, NULL, '2026-12-18 04:00:00', 3600, 0, 21.088075637817383, 20.788076400756836, 21.788076400756836);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797570000, 0, NULL, '2026-12-18 05:00:00', 3600, 0, 21.16777801513672, 20.767778396606445, 21.66777801513672);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797573600, 0, NULL, '2026-12-18 06:00:00', 3600, 0, 21.209999084472656, 20.509998321533203, 21.60999870300293);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797577200, 0, NULL, '2026-12-18 07:00:00', 3600, 0, 21.00777816772461, 20.607778549194336, 21.407777786254883);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797580800, 0, NULL, '2026-12-18 08:00:00', 3600, 0, 20.828075408935547, 20.428075790405273, 21.428075790405273);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797584400, 0, NULL, '2026-12-18 09:00:00', 3600, 0, 20.88132095336914, 20.281320571899414, 21.281320571899414);
INSERT INTO public.archive_temperature VALUES (1, 4, 1797588000, 0, NULL, '2026-12-18 10:00:00', 3600, 0, 19.670000076293945, 19.06999969482422, 20.170000076293945);
INSERT INTO public.archive_temperature VALUES (1, 5, 1797465600, 0, NULL, '2026-12-17 00:00:00', 0, 0, 18.34000015258789, 17.84000015258789, 19.040000915527344);


--
-- Data for Name: archive_totals; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.archive_totals VALUES (1, 0, 1797465600, 0, NULL, '2026-12-17 00:00:00', 0, 0, 18314400, 132.01600646972656, 0, 0, 14653920, 133.01600646972656, 0, 0, 10993440, 134.01600646972656, 0, 0, 7332960, 135.01600646972656, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797469200, 0, NULL, '2026-12-17 01:00:00', 0, 0, 18314700, 132.01800537109375, 0, 0, 14654160, 133.01800537109375, 0, 0, 10993620, 134.01800537109375, 0, 0, 7333080, 135.01800537109375, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797472800, 0, NULL, '2026-12-17 02:00:00', 0, 0, 18315000, 132.02000427246094, 0, 0, 14654400, 133.02000427246094, 0, 0, 10993800, 134.02000427246094, 0, 0, 7333200, 135.02000427246094, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797476400, 0, NULL, '2026-12-17 03:00:00', 0, 0, 18315300, 132.02200317382812, 0, 0, 14654640, 133.02200317382812, 0, 0, 10993980, 134.02200317382812, 0, 0, 7333320, 135.02200317382812, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797480000, 0, NULL, '2026-12-17 04:00:00', 0, 0, 18315600, 132.0240020751953, 0, 0, 14654880, 133.0240020751953, 0, 0, 10994160, 134.0240020751953, 0, 0, 7333440, 135.0240020751953, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797483600, 0, NULL, '2026-12-17 05:00:00', 0, 0, 18315900, 132.0260009765625, 0, 0, 14655120, 133.0260009765625, 0, 0, 10994340, 134.0260009765625, 0, 0, 7333560, 135.0260009765625, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797487200, 0, NULL, '2026-12-17 06:00:00', 0, 0, 18316200, 132.0279998779297, 0, 0, 14655360, 133.0279998779297, 0, 0, 10994520, 134.0279998779297, 0, 0, 7333680, 135.0279998779297, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797490800, 0, NULL, '2026-12-17 07:00:00', 0, 0, 18316500, 132.02999877929688, 0, 0, 14655600, 133.02999877929688, 0, 0, 10994700, 134.02999877929688, 0, 0, 7333800, 135.02999877929688, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797494400, 0, NULL, '2026-12-17 08:00:00', 0, 0, 18316800, 132.03199768066406, 0, 0, 14655840, 133.03199768066406, 0, 0, 10994880, 134.03199768066406, 0, 0, 7333920, 135.03199768066406, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797498000, 0, NULL, '2026-12-17 09:00:00', 0, 0, 18317100, 132.03399658203125, 0, 0, 14656080, 133.03399658203125, 0, 0, 10995060, 134.03399658203125, 0, 0, 7334040, 135.03399658203125, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797501600, 0, NULL, '2026-12-17 10:00:00', 0, 0, 18317400, 132.03599548339844, 0, 0, 14656320, 133.03599548339844, 0, 0, 10995240, 134.03599548339844, 0, 0, 7334160, 135.03599548339844, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797505200, 0, NULL, '2026-12-17 11:00:00', 0, 0, 18317700, 132.03799438476562, 0, 0, 14656560, 133.03799438476562, 0, 0, 10995420, 134.03799438476562, 0, 0, 7334280, 135.03799438476562, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797508800, 0, NULL, '2026-12-17 12:00:00', 0, 0, 18318000, 132.0399932861328, 0, 0, 14656800, 133.0399932861328, 0, 0, 10995600, 134.0399932861328, 0, 0, 7334400, 135.0399932861328, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797512400, 0, NULL, '2026-12-17 13:00:00', 0, 0, 18318300, 132.04200744628906, 0, 0, 14657040, 133.04200744628906, 0, 0, 10995780, 134.04200744628906, 0, 0, 7334520, 135.04200744628906, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797516000, 0, NULL, '2026-12-17 14:00:00', 0, 0, 18318600, 132.04400634765625, 0, 0, 14657280, 133.04400634765625, 0, 0, 10995960, 134.04400634765625, 0, 0, 7334640, 135.04400634765625, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797519600, 0, NULL, '2026-12-17 15:00:00', 0, 0, 18318900, 132.04600524902344, 0, 0, 14657520, 133.04600524902344, 0, 0, 10996140, 134.04600524902344, 0, 0, 7334760, 135.04600524902344, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797523200, 0, NULL, '2026-12-17 16:00:00', 0, 0, 18319200, 132.04800415039062, 0, 0, 14657760, 133.04800415039062, 0, 0, 10996320, 134.04800415039062, 0, 0, 7334880, 135.04800415039062, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797526800, 0, NULL, '2026-12-17 17:00:00', 0, 0, 18319500, 132.0500030517578, 0, 0, 14658000, 133.0500030517578, 0, 0, 10996500, 134.0500030517578, 0, 0, 7335000, 135.0500030517578, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797530400, 0, NULL, '2026-12-17 18:00:00', 0, 0, 18319800, 132.052001953125, 0, 0, 14658240, 133.052001953125, 0, 0, 10996680, 134.052001953125, 458, 4, 7335120, 135.052001953125, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797534000, 0, NULL, '2026-12-17 19:00:00', 0, 0, 18320100, 132.0540008544922, 0, 0, 14658480, 133.0540008544922, 0, 0, 10996860, 134.0540008544922, 0, 0, 7335240, 135.0540008544922, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797537600, 0, NULL, '2026-12-17 20:00:00', 0, 0, 18320400, 132.05599975585938, 0, 0, 14658720, 133.05599975585938, 0, 0, 10997040, 134.05599975585938, 0, 0, 7335360, 135.05599975585938, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797541200, 0, NULL, '2026-12-17 21:00:00', 0, 0, 18320700, 132.05799865722656, 0, 0, 14658960, 133.05799865722656, 0, 0, 10997220, 134.05799865722656, 0, 0, 7335480, 135.05799865722656, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797544800, 0, NULL, '2026-12-17 22:00:00', 0, 0, 18321000, 132.05999755859375, 0, 0, 14659200, 133.05999755859375, 0, 0, 10997400, 134.05999755859375, 0, 0, 7335600, 135.05999755859375, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797548400, 0, NULL, '2026-12-17 23:00:00', 0, 0, 18321300, 132.06199645996094, 0, 0, 14659440, 133.06199645996094, 0, 0, 10997580, 134.06199645996094, 0, 0, 7335720, 135.06199645996094, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797552000, 0, NULL, '2026-12-18 00:00:00', 0, 0, 18321600, 132.06399536132812, 0, 0, 14659680, 133.06399536132812, 0, 0, 10997760, 134.06399536132812, 0, 0, 7335840, 135.06399536132812, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797555600, 0, NULL, '2026-12-18 01:00:00', 0, 0, 18321900, 132.0659942626953, 0, 0, 14659920, 133.0659942626953, 0, 0, 10997940, 134.0659942626953, 0, 0, 7335960, 135.0659942626953, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797559200, 0, NULL, '2026-12-18 02:00:00', 0, 0, 18322200, 132.0679931640625, 0, 0, 14660160, 133.0679931640625, 0, 0, 10998120, 134.0679931640625, 0, 0, 7336080, 135.0679931640625, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797562800, 0, NULL, '2026-12-18 03:00:00', 0, 0, 18322500, 132.07000732421875, 0, 0, 14660400, 133.07000732421875, 0, 0, 10998300, 134.07000732421875, 0, 0, 7336200, 135.07000732421875, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797566400, 0, NULL, '2026-12-18 04:00:00', 0, 0, 18322800, 132.07200622558594, 0, 0, 14660640, 133.07200622558594, 0, 0, 10998480, 134.07200622558594, 0, 0, 7336320, 135.07200622558594, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797570000, 0, NULL, '2026-12-18 05:00:00', 0, 0, 18323100, 132.07400512695312, 0, 0, 14660880, 133.07400512695312, 0, 0, 10998660, 134.07400512695312, 0, 0, 7336440, 135.07400512695312, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797573600, 0, NULL, '2026-12-18 06:00:00', 0, 0, 18323400, 132.0760040283203, 0, 0, 14661120, 133.0760040283203, 0, 0, 10998840, 134.0760040283203, 0, 0, 7336560, 135.0760040283203, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797577200, 0, NULL, '2026-12-18 07:00:00', 0, 0, 18323700, 132.0780029296875, 0, 0, 14661360, 133.0780029296875, 0, 0, 10999020, 134.0780029296875, 0, 0, 7336680, 135.0780029296875, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797580800, 0, NULL, '2026-12-18 08:00:00', 0, 0, 18324000, 132.0800018310547, 0, 0, 14661600, 133.0800018310547, 0, 0, 10999200, 134.0800018310547, 0, 0, 7336800, 135.0800018310547, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797584400, 0, NULL, '2026-12-18 09:00:00', 0, 0, 18324300, 132.08200073242188, 595, 4, 14661840, 133.08200073242188, 0, 0, 10999380, 134.08200073242188, 0, 0, 7336920, 135.08200073242188, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 0, 1797588000, 0, NULL, '2026-12-18 10:00:00', 0, 0, 18324600, 132.08399963378906, 0, 0, 14662080, 133.08399963378906, 0, 0, 10999560, 134.08399963378906, 0, 0, 7337040, 135.08399963378906, 0, 0);
INSERT INTO public.archive_totals VALUES (1, 1, 1797465600, 0, NULL, '2026-12-17 00:00:00', 0, 0, 18314400, 132.01600646972656, 0, 0, 14653920, 133.01600646972656, 0, 0, 10993440, 134.01600646972656, 0, 0, 7332960, 135.01600646972656, 0, 0);


--
-- Data for Name: instruments; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.instruments VALUES (1, 'ДИС-7xxK зав.12345', '2026-12-18 11:51:08');


--
-- Data for Name: runs; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.runs VALUES (1, '2026-12-18 11:51:08', '2026-12-18 11:51:08', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 0, '2026-12-17 00:00:00', '2026-12-18 10:00:00', '2026-12-17 00:00:00', '2026-12-18 10:00:00', 35, 'ok', NULL);
INSERT INTO public.runs VALUES (2, '2026-12-18 11:51:08', '2026-12-18 11:51:08', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 1, '2026-12-17 00:00:00', '2026-12-17 00:00:00', '2026-12-17 00:00:00', '2026-12-17 00:00:00', 1, 'ok', NULL);
INSERT INTO public.runs VALUES (3, '2026-12-18 11:51:08', '2026-12-18 11:51:08', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 2, NULL, NULL, NULL, NULL, 0, 'ok', NULL);
INSERT INTO public.runs VALUES (4, '2026-12-18 11:51:08', '2026-12-18 11:51:08', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 4, '2026-12-17 00:00:00', '2026-12-18 10:00:00', '2026-12-17 00:00:00', '2026-12-18 10:00:00', 35, 'ok', NULL);
INSERT INTO public.runs VALUES (5, '2026-12-18 11:51:08', '2026-12-18 11:51:08', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 5, '2026-12-17 00:00:00', '2026-12-17 00:00:00', '2026-12-17 00:00:00', '2026-12-17 00:00:00', 1, 'ok', NULL);
INSERT INTO public.runs VALUES (6, '2026-12-18 11:51:08', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 6, NULL, NULL, '2026-12-17 00:00:22', '2026-12-18 07:52:31', 8, 'ok', NULL);
INSERT INTO public.runs VALUES (7, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 7, NULL, NULL, '2026-12-17 03:55:28', '2026-12-18 07:54:26', 8, 'ok', NULL);
INSERT INTO public.runs VALUES (8, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 8, NULL, NULL, '2026-12-17 03:50:59', '2026-12-18 03:57:32', 7, 'ok', NULL);
INSERT INTO public.runs VALUES (9, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 9, NULL, NULL, '2026-12-17 15:55:34', '2026-12-18 07:53:43', 5, 'ok', NULL);
INSERT INTO public.runs VALUES (10, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 10, NULL, NULL, '2026-12-17 00:17:57', '2026-12-18 10:41:43', 23, 'ok', NULL);
INSERT INTO public.runs VALUES (11, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 11, NULL, NULL, '2026-12-17 01:43:25', '2026-12-18 10:27:32', 22, 'ok', NULL);
INSERT INTO public.runs VALUES (12, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 12, NULL, NULL, '2026-12-17 00:02:49', '2026-12-18 10:47:37', 23, 'ok', NULL);
INSERT INTO public.runs VALUES (13, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 13, NULL, NULL, '2026-12-17 06:19:05', '2026-12-18 10:30:42', 19, 'ok', NULL);
INSERT INTO public.runs VALUES (14, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 14, NULL, NULL, '2026-12-17 00:02:47', '2026-12-18 10:38:38', 23, 'ok', NULL);
INSERT INTO public.runs VALUES (15, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 15, NULL, NULL, '2026-12-17 00:15:59', '2026-12-18 10:44:00', 23, 'ok', NULL);
INSERT INTO public.runs VALUES (16, '2026-12-18 11:51:09', '2026-12-18 11:51:09', 1, 'ДИС-7xxK зав.12345', '/dev/pts/0', 1, 16, NULL, NULL, '2026-12-17 05:50:29', '2026-12-18 05:50:29', 5, 'ok', NULL);


--
-- Data for Name: schema_version; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.schema_version VALUES (1);


--
-- Name: instruments_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.instruments_id_seq', 1, true);


--
-- Name: runs_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.runs_id_seq', 16, true);


--
-- Name: archive_abnormal archive_abnormal_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_abnormal
    ADD CONSTRAINT archive_abnormal_pkey PRIMARY KEY (instrument, archive, at, seq);


--
-- Name: archive_doser archive_doser_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_doser
    ADD CONSTRAINT archive_doser_pkey PRIMARY KEY (instrument, archive, at, seq);


--
-- Name: archive_failure archive_failure_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_failure
    ADD CONSTRAINT archive_failure_pkey PRIMARY KEY (instrument, archive, at, seq);


--
-- Name: archive_free_period archive_free_period_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_free_period
    ADD CONSTRAINT archive_free_period_pkey PRIMARY KEY (instrument, archive, at, seq);


--
-- Name: archive_mode_change archive_mode_change_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_mode_change
    ADD CONSTRAINT archive_mode_change_pkey PRIMARY KEY (instrument, archive, at, seq);


--
-- Name: archive_temperature archive_temperature_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_temperature
    ADD CONSTRAINT archive_temperature_pkey PRIMARY KEY (instrument, archive, at, seq);


--
-- Name: archive_totals archive_totals_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_totals
    ADD CONSTRAINT archive_totals_pkey PRIMARY KEY (instrument, archive, at, seq);


--
-- Name: instruments instruments_identification_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.instruments
    ADD CONSTRAINT instruments_identification_key UNIQUE (identification);


--
-- Name: instruments instruments_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.instruments
    ADD CONSTRAINT instruments_pkey PRIMARY KEY (id);


--
-- Name: runs runs_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.runs
    ADD CONSTRAINT runs_pkey PRIMARY KEY (id);


--
-- Name: runs_by_instrument; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX runs_by_instrument ON public.runs USING btree (instrument, archive, started);


--
-- Name: archive_abnormal archive_abnormal_instrument_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_abnormal
    ADD CONSTRAINT archive_abnormal_instrument_fkey FOREIGN KEY (instrument) REFERENCES public.instruments(id);


--
-- Name: archive_doser archive_doser_instrument_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_doser
    ADD CONSTRAINT archive_doser_instrument_fkey FOREIGN KEY (instrument) REFERENCES public.instruments(id);


--
-- Name: archive_failure archive_failure_instrument_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_failure
    ADD CONSTRAINT archive_failure_instrument_fkey FOREIGN KEY (instrument) REFERENCES public.instruments(id);


--
-- Name: archive_free_period archive_free_period_instrument_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_free_period
    ADD CONSTRAINT archive_free_period_instrument_fkey FOREIGN KEY (instrument) REFERENCES public.instruments(id);


--
-- Name: archive_mode_change archive_mode_change_instrument_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_mode_change
    ADD CONSTRAINT archive_mode_change_instrument_fkey FOREIGN KEY (instrument) REFERENCES public.instruments(id);


--
-- Name: archive_temperature archive_temperature_instrument_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_temperature
    ADD CONSTRAINT archive_temperature_instrument_fkey FOREIGN KEY (instrument) REFERENCES public.instruments(id);


--
-- Name: archive_totals archive_totals_instrument_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.archive_totals
    ADD CONSTRAINT archive_totals_instrument_fkey FOREIGN KEY (instrument) REFERENCES public.instruments(id);


--
-- Name: runs runs_instrument_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.runs
    ADD CONSTRAINT runs_instrument_fkey FOREIGN KEY (instrument) REFERENCES public.instruments(id);


--
-- PostgreSQL database dump complete
--


