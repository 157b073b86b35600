<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>gui::TApplication</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>未知错误</translation>
    </message>
</context>
<context>
    <name>gui::TBatchPlan</name>
    <message>
        <source>%1: the folder for the PDFs, %2, does not exist</source>
        <translation>%1：保存pdf的文件夹 %2 不存在</translation>
    </message>
    <message>
        <source>%1: the PDF would replace the movie itself</source>
        <translation>%1：pdf文件会覆盖影片本身</translation>
    </message>
    <message>
        <source>%1: its PDF %2 would replace a file of another movie in this batch</source>
        <translation>%1：它的pdf文件 %2 会覆盖这一批中另一个影片的文件</translation>
    </message>
</context>
<context>
    <name>gui::TCommandLine</name>
    <message>
        <source>Turns Flash movies (SWF) into PDF documents with one page per frame.</source>
        <translation>把Flash影片（swf）转换为pdf文档，每帧一页。</translation>
    </message>
    <message>
        <source>Movies to convert when the window opens.</source>
        <translation>窗口打开时要转换的影片。</translation>
    </message>
</context>
<context>
    <name>gui::TConversionRun</name>
    <message>
        <source>Movie %1 of %2: %3</source>
        <translation>第 %1 个影片（共 %2 个）：%3</translation>
    </message>
    <message>
        <source>Frame %1 of %2</source>
        <translation>第 %1 帧（共 %2 帧）</translation>
    </message>
    <message>
        <source>Reading the movie…</source>
        <translation>正在读取影片…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>正在取消…</translation>
    </message>
    <message>
        <source>%1: unknown error</source>
        <translation>%1：未知错误</translation>
    </message>
</context>
<context>
    <name>gui::TDoneMessage</name>
    <message>
        <source>Warning: the movie is damaged; the PDF shows what could be read:</source>
        <translation>警告：影片已损坏，pdf只包含能读出的部分：</translation>
    </message>
    <message>
        <source>%1 (kept as it was)</source>
        <translation>%1（保留原文件）</translation>
    </message>
    <message>
        <source>%1: not converted</source>
        <translation>%1：未转换</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>在文件夹中显示</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>No program to open %1 was found.</source>
        <translation>找不到打开 %1 的程序。</translation>
    </message>
    <message>
        <source>No file manager to show %1 was found.</source>
        <translation>找不到显示 %1 的文件管理器。</translation>
    </message>
    <message>
        <source>  …and %1 more</source>
        <translation>  …还有 %1 个</translation>
    </message>
</context>
<context>
    <name>gui::TForm1</name>
    <message>
        <source>Click “Convert”, pick SWF files, then just wait</source>
        <translation>使用方法：点击“转换”选择swf文件，然后只需等待</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>转    换</translation>
    </message>
    <message>
        <source>Options…</source>
        <translation>选项…</translation>
    </message>
    <message>
        <source>SWF to PDF converter</source>
        <translation>通用swf转pdf工具 by tovik</translation>
    </message>
    <message>
        <source>Choose SWF movies</source>
        <translation>选择swf文件</translation>
    </message>
    <message>
        <source>The conversion was cancelled.</source>
        <translation>转换已取消。</translation>
    </message>
    <message>
        <source>Conversion finished. Thanks for waiting.</source>
        <translation>转换完成，让你久等了</translation>
    </message>
    <message>
        <source>The movie could not be converted.</source>
        <translation>影片无法转换。</translation>
    </message>
    <message>
        <source>These movies could not be converted.</source>
        <translation>这些影片无法转换。</translation>
    </message>
</context>
<context>
    <name>gui::TOptionsDialog</name>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>Searchable text layer</source>
        <translation>可搜索的文字层</translation>
    </message>
    <message>
        <source>Vector pages</source>
        <translation>矢量页面</translation>
    </message>
    <message>
        <source>JPEG quality:</source>
        <translation>JPEG质量：</translation>
    </message>
    <message>
        <source>Page size:</source>
        <translation>页面大小：</translation>
    </message>
    <message>
        <source>next to each movie</source>
        <translation>各影片所在的文件夹</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>选择…</translation>
    </message>
    <message>
        <source>Save the PDFs:</source>
        <translation>pdf保存位置：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Save the PDFs in</source>
        <translation>选择保存pdf的文件夹</translation>
    </message>
</context>
<context>
    <name>gui::TPageSizeChoice</name>
    <message>
        <source>Twice the stage</source>
        <translation>舞台的两倍</translation>
    </message>
    <message>
        <source>The stage&apos;s size</source>
        <translation>与舞台相同</translation>
    </message>
    <message>
        <source>A4, the frame fitted</source>
        <translation>A4，画面缩放居中</translation>
    </message>
    <message>
        <source>Letter, the frame fitted</source>
        <translation>Letter，画面缩放居中</translation>
    </message>
</context>
<context>
    <name>gui::TReplaceQuestion</name>
    <message>
        <source>%1 exists already. Replace it?</source>
        <translation>%1 已经存在。要替换它吗？</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>Replace all</source>
        <translation>全部替换</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>跳过</translation>
    </message>
</context>
</TS>
