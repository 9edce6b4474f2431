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
    <name>CammerWidget</name>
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
        <translation>Kiểm tra nhiệt độ</translation>
    </message>
    <message>
        <source>红色最小</source>
        <translation>Đỏ nhỏ nhất</translation>
    </message>
    <message>
        <source>绿色最小</source>
        <translation>Xanh lá nhỏ nhất</translation>
    </message>
    <message>
        <source>蓝色最小</source>
        <translation>Xanh dương nhỏ nhất</translation>
    </message>
    <message>
        <source>面积最小</source>
        <translation>Diện tích nhỏ nhất</translation>
    </message>
    <message>
        <source>红色最大</source>
        <translation>Đỏ lớn nhất</translation>
    </message>
    <message>
        <source>绿色最大</source>
        <translation>Xanh lá lớn nhất</translation>
    </message>
    <message>
        <source>蓝色最大</source>
        <translation>Xanh dương lớn nhất</translation>
    </message>
    <message>
        <source>面积最大</source>
        <translation>Diện tích lớn nhất</translation>
    </message>
    <message>
        <source>相似度</source>
        <translation>Độ tương tự</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>Diện tích báo động</translation>
    </message>
    <message>
        <source>最小尺寸</source>
        <translation>Kích thước nhỏ nhất</translation>
    </message>
    <message>
        <source>缩小倍数</source>
        <translation>Tỉ lệ thu nhỏ</translation>
    </message>
    <message>
        <source>模板 设定中</source>
        <translation>Đang cài đặt mẫu</translation>
    </message>
    <message>
        <source>%1次重检中</source>
        <translation>Đang kiểm tra lại lần %1</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Đang chờ</translation>
    </message>
    <message>
        <source>取样完</source>
        <translation>Đã lấy mẫu</translation>
    </message>
    <message>
        <source>注意：温度检测算法最多有10个顶点！</source>
        <translation>Chú ý: Vùng đo nhiệt độ có tối đa 10 đỉnh!</translation>
    </message>
    <message>
        <source>同步至
%1</source>
        <translation>Đồng bộ đến
%1</translation>
    </message>
    <message>
        <source>%1图片数 %2 / %3</source>
        <translation>Số ảnh %1 %2 / %3</translation>
    </message>
    <message>
        <source> 当前CCD连接失败,
请检查连线及相机连接!</source>
        <translation> Kết nối camera thất bại,
vui lòng kiểm tra dây nối và camera!</translation>
    </message>
    <message>
        <source>双击结束</source>
        <translation>Nhấp đúp để kết thúc</translation>
    </message>
    <message>
        <source>%1号相机 %2%3</source>
        <translation>Camera số %1 %2%3</translation>
    </message>
    <message>
        <source>颜色：</source>
        <translation>Màu: </translation>
    </message>
    <message>
        <source>总数 %1      帧率 %2</source>
        <translation>Tổng %1      FPS %2</translation>
    </message>
    <message>
        <source>同步参数</source>
        <translation>Đồng bộ tham số</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>Ẩn</translation>
    </message>
    <message>
        <source>微调</source>
        <translation>Tinh chỉnh</translation>
    </message>
    <message>
        <source>忽略点文件保存失败：%1</source>
        <translation>Không lưu được tệp điểm bỏ qua: %1</translation>
    </message>
    <message>
        <source>模板文件保存失败：%1</source>
        <translation>Không lưu được tệp mẫu: %1</translation>
    </message>
</context>
<context>
    <name>InternalParamWidget</name>
    <message>
        <source>缺陷检测：灵敏度</source>
        <translation>Phát hiện lỗi: độ nhạy</translation>
    </message>
    <message>
        <source>默认值</source>
        <translation>Mặc định</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Nhỏ nhất</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Lớn nhất</translation>
    </message>
    <message>
        <source>缺陷检测：报警面积</source>
        <translation>Phát hiện lỗi: diện tích báo động</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
    <message>
        <source>灵敏度设置出错，请重新设置</source>
        <translation>Độ nhạy cài đặt sai, vui lòng cài đặt lại</translation>
    </message>
    <message>
        <source>报警面积设置出错，请重新设置</source>
        <translation>Diện tích báo động cài đặt sai, vui lòng cài đặt lại</translation>
    </message>
</context>
</TS>
