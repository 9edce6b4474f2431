<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi_VN" sourcelanguage="zh_CN">
<context>
    <name>CComp_DialogFrame</name>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>CComp_ProgressDialog</name>
    <message>
        <source>please wait...</source>
        <translation>Vui lòng chờ...</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>hủy</translation>
    </message>
</context>
<context>
    <name>CComp_SimpMsgBox</name>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>CammerSingleton</name>
    <message>
        <source>颜色斑点</source>
        <translation>Đốm màu</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>Lỗi AI</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>Phát hiện nhiệt độ</translation>
    </message>
    <message>
        <source>最小面积</source>
        <translation>Diện tích nhỏ nhất</translation>
    </message>
    <message>
        <source>最大面积</source>
        <translation>Diện tích lớn nhất</translation>
    </message>
    <message>
        <source>最小灰度</source>
        <translation>Mức xám nhỏ nhất</translation>
    </message>
    <message>
        <source>最大灰度</source>
        <translation>Mức xám lớn nhất</translation>
    </message>
    <message>
        <source>灵敏度</source>
        <translation>Độ nhạy</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>Diện tích báo động</translation>
    </message>
    <message>
        <source>过滤尺寸</source>
        <translation>Kích thước lọc</translation>
    </message>
    <message>
        <source>%1次检测</source>
        <translation>Kiểm tra lần %1</translation>
    </message>
    <message>
        <source>成品检测</source>
        <translation>Kiểm tra sản phẩm</translation>
    </message>
    <message>
        <source>模腔检测</source>
        <translation>Kiểm tra khuôn</translation>
    </message>
    <message>
        <source>确定要同步%1参数到%2吗？</source>
        <translation>Có chắc chắn đồng bộ tham số %1 sang %2?</translation>
    </message>
</context>
<context>
    <name>EditAutoFocusBox</name>
    <message>
        <source>缩小</source>
        <translation>Thu nhỏ</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Phóng to</translation>
    </message>
</context>
<context>
    <name>ExportDataSelectDlg</name>
    <message>
        <source>导出</source>
        <translation>Xuất</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Thoát</translation>
    </message>
    <message>
        <source>未选择要导出的文件，请重新选择</source>
        <translation>Chưa chọn tệp để xuất,
vui lòng chọn lại</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>否</source>
        <translation>Không</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Có</translation>
    </message>
</context>
<context>
    <name>NumCharInput</name>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>未登录</source>
        <translation>Chưa đăng nhập</translation>
    </message>
    <message>
        <source>系统未检测到相机，请检查连线及相机！
是否确认进入系统？</source>
        <translation>Hệ thống không phát hiện camera, vui lòng kiểm tra dây nối và camera!
Xác nhận vào hệ thống?</translation>
    </message>
    <message>
        <source>系统检测相机数量增加，
是否重新启动确认变更？</source>
        <translation>Hệ thống phát hiện số camera tăng lên,
khởi động lại để xác nhận thay đổi?</translation>
    </message>
    <message>
        <source>系统检测到相机数量减少，请排查原因！
是否确认进入系统？</source>
        <translation>Hệ thống phát hiện số camera giảm, vui lòng tìm nguyên nhân!
Xác nhận vào hệ thống?</translation>
    </message>
    <message>
        <source>系统检测到当前相机已被更换，
是否重新启动进行加载？</source>
        <translation>Hệ thống phát hiện camera đã được thay,
khởi động lại để tải?</translation>
    </message>
    <message>
        <source>输入%1</source>
        <translation>Đầu vào %1</translation>
    </message>
    <message>
        <source>输出%1</source>
        <translation>Đầu ra %1</translation>
    </message>
    <message>
        <source>闭合</source>
        <translation>Đóng</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Ngắt</translation>
    </message>
    <message>
        <source>%1由%2转为%3，%2的持续时间为%4秒</source>
        <translation>%1 chuyển từ %2 sang %3, thời gian %2 kéo dài %4 giây</translation>
    </message>
</context>
<context>
    <name>Slider</name>
    <message>
        <source>+ 1</source>
        <translation>+ 1</translation>
    </message>
    <message>
        <source>- 1</source>
        <translation>- 1</translation>
    </message>
</context>
<context>
    <name>SplashFrame</name>
    <message>
        <source>程序加载中..</source>
        <translation>Đang tải chương trình..</translation>
    </message>
</context>
<context>
    <name>WarnDialog</name>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>相机等待完毕...</source>
        <translation>Chờ camera xong...</translation>
    </message>
    <message>
        <source>加载应用程序...</source>
        <translation>Tải ứng dụng...</translation>
    </message>
</context>
<context>
    <name>DateSeletDialog</name>
    <message>
        <source>时间：</source>
        <translation>Thời gian:</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Tùy chọn</translation>
    </message>
    <message>
        <source>1天</source>
        <translation>1 ngày</translation>
    </message>
    <message>
        <source>7天</source>
        <translation>7 ngày</translation>
    </message>
    <message>
        <source>1个月</source>
        <translation>1 tháng</translation>
    </message>
    <message>
        <source>6个月</source>
        <translation>6 tháng</translation>
    </message>
    <message>
        <source>1年</source>
        <translation>1 năm</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Ngày bắt đầu</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>Ngày kết thúc</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
</context>
<context>
    <name>StatisticsWidget</name>
    <message>
        <source>到</source>
        <translation>đến</translation>
    </message>
    <message>
        <source>早班: 从</source>
        <translation>Ca sáng: từ</translation>
    </message>
    <message>
        <source>晚班: 从</source>
        <translation>Ca tối: từ</translation>
    </message>
    <message>
        <source>开始生产统计数据导出
导出进度可在主界面右下角查看</source>
        <translation>Đã bắt đầu xuất thống kê sản xuất.
Tiến độ hiển thị ở góc dưới bên phải màn hình chính.</translation>
    </message>
    <message>
        <source>生产统计数据导出失败，请检查U盘后重试！</source>
        <translation>Xuất thống kê thất bại, vui lòng kiểm tra USB rồi thử lại!</translation>
    </message>
</context>
<context>
    <name>StatisticsWiring</name>
    <message>
        <source>生产统计导出中%1%</source>
        <translation>Đang xuất thống kê %1%</translation>
    </message>
</context>
</TS>
